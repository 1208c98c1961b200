#include "app/autosend.h"

#include <QStringList>
#include <algorithm>

#include "config/frmConfig.h"
#include "core/helpers.h"
#include "core/state.h"
#include "platform/app.h"
#include "platform/msgbox.h"
#include "platform/rterror.h"
#include "platform/textfile.h"

namespace modZarn {

namespace {

// Ends the program after a message: nothing else is unloaded or saved.
[[noreturn]] void EndWith(const QString& title, const QString& text, int status)
{
    mb::MsgBox(text, mb::Exclamation, title);
    App::end(status);
}

bool AskNextInstrument(const QString& text)
{
    return mb::MsgBox(text, mb::YesNo | mb::DefaultButton2, QStringLiteral("Continue With Next Instrument")) == mb::Yes;
}

// The addresses the items of the command line name, each read as a typed
// address is: an item that is not wholly one address of the group ("b.csv",
// "1O", "12,5", "-1") names no instrument, and the file must not go to one
// some reading of it would give. Each such item is asked about before
// anything is sent, so that a slip anywhere in the list configures nothing
// unless the user goes on; No ends the program.
QStringList NamedAddresses(const QStringList& items, int& status)
{
    const int g = gControllerGroup;
    QStringList addresses;
    for (const QString& item : items) {
        int number = 0;
        if (TypedAddress(g, item, number)) {
            addresses << AddressToText(g, number);
            continue;
        }
        status = std::max<int>(status, kAddressProblem);
        if (!AskNextInstrument(QStringLiteral("The send to instrument address: ") + item
                               + QStringLiteral(" is invalid.  Do you want to continue with the next address ?")))
            App::end(status);
    }
    return addresses;
}

// Sends the loaded configuration to one address, in the group's form;
// `status` takes the worst outcome so far. Ends the program when the user
// chose to stop.
void SendTo(FrmConfig& f, const QString& address, const QString& file, bool moreFollows, int& status)
{
    const int g = gControllerGroup;
    const int number = AddressOrNone(g, address);
    f.lblAutoSendFileName->setText(QStringLiteral("Sending file >") + file + QStringLiteral("  to instrument ")
                                   + address);
    f.cbxAddress->setText(address);
    if (f.ModelID() == QLatin1String("RS")) {
        gRampCfgMode = true;
        gRampCfgAddress = number;
        gRampCfgProtocol = gProtocolCode;
        gRampCfgGroup = g;
        // The programme pages: a strip without a third page keeps its page.
        TabStrip* strip = f.tabConfig(g);
        if (strip->Tabs() > 2)
            strip->setTab(2);
    } else {
        gRampCfgMode = false;
    }
    bool failed = true;
    f.SendControllerParameters(failed, true);
    if (failed)
        status = kSendFailed;
    if (failed && moreFollows
        && !AskNextInstrument(QStringLiteral("The send to instrument address ") + address
                              + QStringLiteral(" failed.  Do you want to continue with the next address ?")))
        App::end(status);
    f.lblAutoSendFileName->setText(QString());
}

} // namespace

void AutoSendParameterFile(QString CommandLine)
{
    // What a run-time error leaves unfinished: the file, then the addresses.
    int stage = kFileProblem;
    int status = kSent; // the worst outcome of the addresses sent so far
    try {
        FrmConfig& f = frmConfig();
        f.Show();

        // The file name: quotes switch quoting on and off and are dropped; a
        // blank outside quotes ends the name.
        QString file;
        bool quoted = false;
        qsizetype pos = 0;
        for (; pos < CommandLine.size(); ++pos) {
            const QChar c = CommandLine[pos];
            if (c == u'"') {
                quoted = !quoted;
                continue;
            }
            if (c == u' ' && !quoted) {
                ++pos;
                break;
            }
            file += c;
        }
        file = file.trimmed();
        if (file.isEmpty())
            return;
        // A bare name lies in the program's folder.
        if (!file.contains(u'\\') && !file.contains(u':') && !file.contains(u'/'))
            file = App::file(file);
        if (!rt::FileExists(file))
            EndWith(QStringLiteral("Auto Send File Not Found"),
                    QStringLiteral("The file name >") + file
                        + QStringLiteral("  passed to the program to automatically send to an instrument does not "
                                         "exist or needs the folder path name.  This program will terminate."),
                    kFileProblem);
        if (f.ReadParameterFile(file) != 0)
            EndWith(QStringLiteral("Auto Send File Not Found"),
                    QStringLiteral("The file name >") + file
                        + QStringLiteral("  passed to the program to automatically send to an instrument failed to "
                                         "load properly.  This program will terminate."),
                    kFileProblem);
        const QString rest = CommandLine.mid(pos);
        if (rest.trimmed().isEmpty())
            EndWith(QStringLiteral("No Addresses Given"),
                    QStringLiteral("No instrument addresses were given to send file >") + file
                        + QStringLiteral("  to an instrument.  This program will terminate."),
                    kAddressProblem);

        // Addresses: the items between blanks, each sent to in turn.
        stage = kAddressProblem;
        QStringList items = rest.split(u' ', Qt::SkipEmptyParts);
        items.removeIf([](const QString& item) { return item.trimmed().isEmpty(); });
        const QStringList addresses = NamedAddresses(items, status);
        for (qsizetype i = 0; i < addresses.size(); ++i)
            SendTo(f, addresses[i], file, i + 1 < addresses.size(), status);
        App::end(status);
    } catch (const rt::RtError& e) {
        mb::AppError(e, QStringLiteral("modZarn.AutoSendParameterFile"));
        // The program stays running; when it ends, its status tells that
        // the send did not complete.
        App::setExitStatus(std::max(stage, status));
    }
}

} // namespace modZarn
