/*
 * Defines every shared variable that state.h declares, each starting at its start-of-run value,
 * and implements the checked instrument table with the helpers built on it. InstrumentAddress is
 * the one test of whether an instrument is served. InstrumentServed turns a zero from it into an
 * error text, and InstrumentLabel uses it to keep a cut address from naming another instrument.
 * ResetSharedState puts every variable here back as it started, and it also resets state held by
 * the exchange layer.
 */
#include "core/state.h"

#include <algorithm>
#include <cstdlib>

#include "core/exchange.h"
#include "core/helpers.h"
#include "platform/rterror.h"

namespace modZarn {

bool gDemoMode = false;
bool gCommOK = false;
bool gKT9PMode = false;
bool gCmdGapRequired = false;

bool gRampCfgMode = false;
int gRampCfgAddress = 0;
QString gRampCfgProtocol;
int gRampCfgGroup = 0;

bool gMonitorStop = false;
bool gMonitorBusy = false;
double gLastPVPollTime = 0;
double gLastSPPollTime = 0;

std::array<QString, 4> gLogStatusText;

int gCommPort = 0;
float gBaudRate = 0;
QString gParity;
int gDataBits = 0;
int gStopBits = 0;
int gPollTimeoutMs = 0;
int gControllerGroup = 0;
QString gProtocolCode;
float gPVPollSeconds = 0;
float gSPPollSeconds = 0;
QString gViewApp;
QString gDefaultFolder;

InstrumentTable gInstruments;

std::array<int, 3> gModelCount{};
std::array<std::array<QString, kMaxModels + 1>, 3> gModelID;
std::array<std::array<QString, kMaxModels + 1>, 3> gModelName;
std::array<std::array<QString, kMaxModels + 1>, 3> gModelType;
QString gModelFileName;
// ResetSharedState refills these tables in place rather than resizing them, so the dimensions set
// here hold for the whole run.
std::vector<std::vector<bool>> gModelHasRegister(kMaxModels + 1, std::vector<bool>(kMaxRegister + 1, false));
std::vector<std::array<int, 4>> gCfgField(kMaxRegister + 1, std::array<int, 4>{0, 0, 0, 0});
std::vector<std::array<int, 3>> gZarnXref(kMaxRegister + 1, std::array<int, 3>{0, 0, 0});
std::vector<int> gXrefG(kMaxRegister + 1, 0);
std::vector<int> gXrefH(kMaxRegister + 1, 0);
QString gPassword;

QString gRegLastAddress;
QString gRegLastRegister;
int gRegLastNumbering = 0;
int gRegLastGroup = 0;
QString gZarnLinkLastAddress;
QString gZarnLinkLastCommand;

double gLastZarnReadTime = 0;
int gLastZarnReadAddress = 0;

int gGraphXTicks = 0;
int gGraphYTicks = 0;
int gGraphXGrid = 0;
int gGraphYGrid = 0;
bool gGraphCfgChanged = false;

void InstrumentTable::check(int i) const
{
    // Both subscripts and RemoveAt go through this check, so a bad index raises before records_ is
    // touched; an empty table refuses every index.
    if (i < 0 || i >= Count())
        rt::raise(rt::ErrSubscript);
}

InstrumentRecord& InstrumentTable::operator[](int i)
{
    check(i);
    return records_[size_t(i)];
}

const InstrumentRecord& InstrumentTable::operator[](int i) const
{
    check(i);
    return records_[size_t(i)];
}

void InstrumentTable::Resize(int n)
{
    // A negative count is taken as 0, so Resize(-3) empties the table instead of handing a huge
    // size_t to resize.
    records_.resize(size_t(std::max(n, 0)));
}

void InstrumentTable::Clear()
{
    records_.clear();
}

void InstrumentTable::Append(const InstrumentRecord& r)
{
    records_.push_back(r);
}

void InstrumentTable::RemoveAt(int i)
{
    check(i);
    // Later records move down by one, so an index held past i now names the record that followed
    // it.
    records_.erase(records_.begin() + i);
}

int InstrumentAddress(const InstrumentRecord& r)
{
    // The group is tested first, so kNoGroup (-1) never reaches AddressOrNone and such a record is
    // always 0.
    return GroupKnown(r.Group) ? AddressOrNone(r.Group, r.Address) : 0;
}

bool InstrumentServed(const InstrumentRecord& r, QString& ErrText, int& ErrCode)
{
    if (InstrumentAddress(r) != 0)
        return true;
    ErrCode = -1;
    // With an unknown group, Group holds only kNoGroup, so the text quotes KeptGroup, the value
    // the file actually held.
    ErrText = GroupKnown(r.Group)
        ? AddressRangeText(r.Group, r.Address)
        : QStringLiteral("Address ") + r.Address + QStringLiteral(":Invalid controller group >") + r.KeptGroup;
    return false;
}

QString InstrumentLabel(const InstrumentRecord& r)
{
    // Fixed columns, so that readers can take the label apart again: the
    // address in 1-3 (a two-digit address leaves column 3 blank), protocol
    // and group in 5 and 6, the name from 8.
    QString label(7, QLatin1Char(' '));
    QString address = r.Address.left(3);
    // A kept address that names no instrument must not become one by the cut
    // ("0145" to "014"): readers take the columns for the address.
    if (InstrumentAddress(r) == 0 && GroupKnown(r.Group) && AddressOrNone(r.Group, address) != 0)
        address[2] = u'?';
    label.replace(0, address.size(), address);
    // A group that is none of 0..2 must not read back as one ("-1" as 1).
    const QString group = GroupKnown(r.Group) ? QString::number(r.Group) : QStringLiteral("?");
    // Protocol "Z" with group 1 gives "Z1" in columns 5-6, e.g. "014 Z1 " then the name; an empty
    // protocol puts the group digit in column 5.
    const QString kind = (r.Protocol + group).left(2);
    label.replace(4, kind.size(), kind);
    return label + r.Name;
}

void ResetSharedState()
{
    gDemoMode = gCommOK = gKT9PMode = gCmdGapRequired = false;
    // The exchange layer keeps its own state, so it is reset through its calls here as well as the
    // variables of this file.
    xchg::SetLineGone(false);
    xchg::ForgetOwedAnswers();
    gRampCfgMode = false;
    gRampCfgAddress = 0;
    gRampCfgProtocol.clear();
    gRampCfgGroup = 0;
    gMonitorStop = gMonitorBusy = false;
    gLastPVPollTime = gLastSPPollTime = 0;
    gLogStatusText = {};
    gCommPort = 0;
    gBaudRate = 0;
    gParity.clear();
    gDataBits = gStopBits = gPollTimeoutMs = gControllerGroup = 0;
    gProtocolCode.clear();
    gPVPollSeconds = gSPPollSeconds = 0;
    gViewApp.clear();
    gDefaultFolder.clear();
    gInstruments.Clear();
    // Clear() empties only the records and leaves this flag alone, so it is reset separately.
    gInstruments.LoggingActive = false;
    gModelCount = {};
    for (int g = 0; g < 3; ++g)
        for (int s = 0; s <= kMaxModels; ++s) {
            gModelID[g][s].clear();
            gModelName[g][s].clear();
            gModelType[g][s].clear();
        }
    gModelFileName.clear();
    // Only the contents are set to false, so the register table keeps its kMaxModels + 1 by
    // kMaxRegister + 1 shape.
    for (auto& row : gModelHasRegister)
        std::fill(row.begin(), row.end(), false);
    for (auto& r : gCfgField) r = {0, 0, 0, 0};
    for (auto& r : gZarnXref) r = {0, 0, 0};
    std::fill(gXrefG.begin(), gXrefG.end(), 0);
    std::fill(gXrefH.begin(), gXrefH.end(), 0);
    gPassword.clear();
    gRegLastAddress.clear();
    gRegLastRegister.clear();
    gRegLastNumbering = 0;
    gRegLastGroup = 0;
    gZarnLinkLastAddress.clear();
    gZarnLinkLastCommand.clear();
    gLastZarnReadTime = 0;
    gLastZarnReadAddress = 0;
    gGraphXTicks = gGraphYTicks = gGraphXGrid = gGraphYGrid = 0;
    gGraphCfgChanged = false;
}

} // namespace modZarn
