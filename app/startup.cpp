#include "app/startup.h"

#include "app/autosend.h"
#include "core/deffiles.h"
#include "core/state.h"
#include "core/sysconfig.h"
#include "platform/app.h"
#include "platform/form.h"
#include "platform/msgbox.h"
#include "platform/rterror.h"
#include "platform/textfile.h"
#include "shell/commlink.h"
#include "shell/frmMain.h"

namespace modZarn {

void main()
{
    try {
        if (App::prevInstance()) {
            const int answer = mb::MsgBox(
                QStringLiteral("Warning: Another instance of this program is already running on this computer.  "
                               "Do you want to continue ?  (If yes then you must run the programs out of "
                               "different directories and select different serial comm ports.)"),
                mb::YesNo | mb::DefaultButton2 | mb::Question, QStringLiteral("Program Already Running"));
            // A send asked for on the command line is then not made.
            if (answer == mb::No)
                App::end(App::commandLine().isEmpty() ? 0 : kNotSent);
        }

        // The edition decides the names of the settings and model files, so
        // it is settled before anything is read.
        gKT9PMode = App::exeName() == QStringLiteral("KT9-P");

        ReadSystemConfig();

        gCmdGapRequired = rt::FileExists(App::file(QStringLiteral("USB71K.TXT")));

        // The controller group just read decides which register files are read.
        ReadDefinitionFiles();

        bool failed = true;
        InitComm(CommSettingsString(), failed);

        gLogStatusText[0] = QStringLiteral("STARTED");
        gLogStatusText[1] = QStringLiteral("STOPPED");
        gLogStatusText[2] = QStringLiteral("FINISHED");

        frmMain().Show();

        // A command line names a parameter file to send unattended.
        if (!App::commandLine().isEmpty())
            AutoSendParameterFile(App::commandLine());
    } catch (const rt::RtError& e) {
        // The steps after the failing one do not run; with no main window
        // shown the program then ends (see the entry point).
        mb::AppError(e, QStringLiteral("modZarn.main"));
    }
}

} // namespace modZarn
