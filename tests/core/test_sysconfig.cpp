/*
 * Checks that the module's shared settings and instrument list go to Quinrex3.cfg and back through
 * SaveSystemConfig and ReadSystemConfig. Each record is one CRLF line per value, in a fixed order.
 * ResetSharedState clears the globals between a save and a read, so the values checked come from
 * the file. Every failure shows as one box in boxes_ naming an error code and routine. A failed or
 * refused save leaves the earlier file byte for byte. A damaged read keeps the records read before
 * the fault, and a bad port or controller group becomes 0.
 */
#include <functional>

#include "core/modZarn.h"
#include "platform/app.h"
#include "support/testenv.h"

using namespace modZarn;

namespace {

const QByteArray kSettings = " 1 \r\n 9600 \r\nNone\r\n 8 \r\n 1 \r\n 500 \r\n 0 \r\nZ\r\n .5 \r\n 5 \r\n"
                             "/opt/view, plus/run it\r\n/data/logs/\r\n";
// One record of eight lines: address, name and protocol unpadded, then group, 1, 60, 1 and the log
// rate last, as addInstrument's fixed values produce them.
const QByteArray kOven = "32\r\nOven\r\nZ\r\n 0 \r\n 1 \r\n 60 \r\n 1 \r\n .5 \r\n";

class SysConfigTest : public QxTest {
protected:
    // Sets the globals to exactly the values kSettings spells out, so a save with no instruments
    // must write kSettings alone.
    void setSettings()
    {
        gCommPort = 1;
        gBaudRate = 9600;
        gParity = "None";
        gDataBits = 8;
        gStopBits = 1;
        gPollTimeoutMs = 500;
        gProtocolCode = "Z";
        gPVPollSeconds = 0.5f;
        gSPPollSeconds = 5;
        gViewApp = "/opt/view, plus/run it";
        gDefaultFolder = "/data/logs/";
    }
    // Log duration and both unit fields are fixed, so records differ only in address, name,
    // protocol, group and rate.
    void addInstrument(const QString& addr, const QString& name, const QString& proto, int group, float rate)
    {
        gInstruments.Append({.Address = addr, .Name = name, .Protocol = proto, .Group = group, .LogDuration = 60,
                             .LogRate = rate, .DurationUnits = 1, .RateUnits = 1});
    }
};

} // namespace

TEST_F(SysConfigTest, SaveWritesTheExactLayoutAndReadsItBack)
{
    setSettings();
    SaveSystemConfig();
    // With no instruments the file ends at the folder line; the reader can only learn where
    // records stop from the end of the file.
    EXPECT_EQ(readFile("Quinrex3.cfg"), kSettings); // 12 lines, no count

    addInstrument("32", "Oven", "Z", 0, 0.5f);
    addInstrument("001", "Dryer", "R", 1, 90);
    addInstrument("255", "Kiln", "A", 2, 2.25f);
    SaveSystemConfig();
    // The address "001" keeps its zeros as text, and rates 90 and 2.25 are written " 90 " and "
    // 2.25 ".
    EXPECT_EQ(readFile("Quinrex3.cfg"), kSettings + kOven + "001\r\nDryer\r\nR\r\n 1 \r\n 1 \r\n 60 \r\n 1 \r\n 90 \r\n"
                                            "255\r\nKiln\r\nA\r\n 2 \r\n 1 \r\n 60 \r\n 1 \r\n 2.25 \r\n");

    ResetSharedState();
    ReadSystemConfig();
    EXPECT_EQ(boxes_.count(), 0);
    EXPECT_EQ(gBaudRate, 9600.0f);
    EXPECT_EQ(gPVPollSeconds, 0.5f);
    // The path holds a comma and blanks yet comes back unchanged, so the reader takes each line
    // whole rather than splitting fields at commas.
    EXPECT_EQ(gViewApp, "/opt/view, plus/run it"); // read whole
    ASSERT_EQ(gInstruments.Count(), 3);
    EXPECT_EQ(gInstruments[2].Protocol + QString::number(gInstruments[2].Group), "A2");
    EXPECT_EQ(gInstruments[2].LogRate, 2.25f);

    // Outer blanks around the address and name are trimmed, while the blank inside "Oven 1" stays.
    writeFile("Quinrex3.cfg", kSettings + "  32 \r\n   Oven 1   \r\nZ\r\n 0 \r\n 1 \r\n 60 \r\n 1 \r\n 5 \r\n");
    ResetSharedState();
    ReadSystemConfig();
    EXPECT_EQ(gInstruments[0].Name, "Oven 1");
}

TEST_F(SysConfigTest, FailedSaveIsReportedInTheBoxAndKeepsTheOldFile)
{
    setSettings();
    addInstrument("32", "Oven", "Z", 0, 5);
    SaveSystemConfig();
    const QByteArray old = readFile("Quinrex3.cfg");
    // Changes a value so that any save that did reach the disk would differ from old.
    gCommPort = 3;
    // full from the first byte, full a few bytes before the end, and the
    // file made read-only
    for (const qint64 room : {qint64(0), qint64(old.size()) - 10, qint64(-1)}) {
        boxes_.clear();
        {
            // Scoped so that only the one save fails. With room at 0 or at old.size()-10, the disk
            // fills after that many bytes; with room at -1, the file is made read-only.
            const FailingSaves failing(room < 0, {file("Quinrex3.cfg")}, room);
            SaveSystemConfig();
        }
        ASSERT_EQ(boxes_.count(), 1);
        EXPECT_EQ(boxes_.last().text, QString("An application error has occurred writing file Quinrex3.cfg file:\r") +
                                          (room >= 0 ? "Error Code 61 - Disk full\r" : "Error Code 70 - Permission denied\r") +
                                          "Routine - modZarn.SaveSystemConfig");
        EXPECT_EQ(readFile("Quinrex3.cfg"), old);
        // No partial or temporary file is left beside the config.
        EXPECT_EQ(FilesIn(programDir()), QStringList{"Quinrex3.cfg"});
    }

    // A folder where the file belongs cannot be replaced.
    QFile::remove(file("Quinrex3.cfg"));
    // A directory with the config's name stands where the file would be replaced.
    ASSERT_TRUE(QDir(programDir()).mkdir("Quinrex3.cfg"));
    boxes_.clear();
    SaveSystemConfig();
    ASSERT_EQ(boxes_.count(), 1);
    EXPECT_TRUE(boxes_.last().text.contains("\rError Code 70 - Permission denied (a folder, not a file)\r"));
    EXPECT_TRUE(FilesIn(programDir()).isEmpty());
}

TEST_F(SysConfigTest, ValuesThatWouldNotReadBackAreRefusedAndTheOldFileStays)
{
    struct Case {
        std::function<void()> spoil;
        const char* description;
    };
    // Each spoil stores a character that would split a line or shift a field when read back, so
    // the save must refuse it with code 5.
    const Case cases[] = {
        {[] { gDefaultFolder = "/data/new\nlogs/"; }, "The data folder cannot be stored: it holds a line end"},
        {[] { gViewApp = "/opt/view\r"; }, "The log viewer program cannot be stored: it holds a line end"},
        {[] { gInstruments[0].Name = "Oven, left"; },
         "The instrument 32 Oven, left cannot be stored: it holds a line end, a comma or a leading double quote"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.description);
        ResetSharedState();
        setSettings();
        addInstrument("32", "Oven", "Z", 0, 5);
        // A first valid save sets the baseline that the refused save must leave alone.
        SaveSystemConfig();
        const QByteArray old = readFile("Quinrex3.cfg");
        boxes_.clear();
        c.spoil();
        SaveSystemConfig();
        ASSERT_EQ(boxes_.count(), 1);
        EXPECT_EQ(boxes_.last().text, QStringLiteral("An application error has occurred writing file Quinrex3.cfg "
                                                     "file:\rError Code 5 - %1\r"
                                                     "Routine - modZarn.SaveSystemConfig")
                                          .arg(c.description));
        EXPECT_EQ(readFile("Quinrex3.cfg"), old);
        // What stays is a file the next start reads whole.
        boxes_.clear();
        ResetSharedState();
        ReadSystemConfig();
        EXPECT_EQ(boxes_.count(), 0);
        // The kept file still reads with no box, giving the original folder and one instrument.
        EXPECT_EQ(gDefaultFolder + QString::number(gInstruments.Count()), "/data/logs/1");
    }
}

TEST_F(SysConfigTest, BrokenOrMissingFiles)
{
    // No file exists: error 53 is shown, and gCommPort stays at 0.
    ReadSystemConfig();
    ASSERT_EQ(boxes_.count(), 1);
    EXPECT_EQ(boxes_.last().text, "An application error has occurred reading Quinrex3.cfg file:\r"
                                  "Error Code 53 - File not found\r"
                                  "Routine - modZarn.ReadSystemConfig");
    EXPECT_EQ(gCommPort, 0);

    // Cut short inside the second record: the first stays.
    boxes_.clear();
    // The file is cut three lines into the second record, giving error 62, but the complete first
    // record is kept.
    writeFile("Quinrex3.cfg", kSettings + kOven + "001\r\nDryer\r\nR\r\n");
    ReadSystemConfig();
    ASSERT_EQ(boxes_.count(), 1);
    EXPECT_TRUE(boxes_.last().text.contains("Error Code 62 - Input past end of file"));
    EXPECT_EQ(gInstruments[0].Name + QString::number(gInstruments.Count()), "Oven1");

    // A comma in a name would push every later field along; the read stops
    // at that record instead.
    ResetSharedState();
    boxes_.clear();
    // The comma in "Dryer, left" gives error 13, and reading stops there, so the valid Oven record
    // after it is not read either.
    writeFile("Quinrex3.cfg", kSettings + kOven + "001\r\nDryer, left\r\nR\r\n 1 \r\n 0 \r\n 120 \r\n 0 \r\n 90 \r\n" + kOven);
    ReadSystemConfig();
    ASSERT_EQ(boxes_.count(), 1);
    EXPECT_TRUE(boxes_.last().text.contains("Error Code 13 - Type mismatch"));
    EXPECT_EQ(gInstruments.Count(), 1);
}

TEST_F(SysConfigTest, APortOrControllerGroupNotWrittenWholeIsToldAndNotTaken)
{
    // Splitting on '\n' leaves each line's '\r', so the '\r' is added back; the twelve CRLF lines
    // make 13 pieces, and the empty last piece restores the final CRLF on join.
    const auto settings = [](const QByteArray& port, const QByteArray& group) {
        QList<QByteArray> lines = kSettings.split('\n');
        lines[0] = port + "\r";
        lines[6] = group + "\r";
        return lines.join('\n') + kOven;
    };
    struct Case {
        QByteArray port, group;
        int commPort, controllerGroup;
        QStringList told; // the lines named, in order
    };
    // A port is taken only as a whole number from 1 to 16 and a group only from 0 to 2; "02"
    // passes, while "1.5", "COM2" and "" do not.
    const Case cases[] = {
        {" 2 ", " 1 ", 2, 1, {}},
        {"02", "2", 2, 2, {}},
        {" 16 ", " 0 ", 16, 0, {}},
        // Each would name another port or group than written: 1.5 rounds to
        // 2, COM2 reads as 0, 17 is no port of the machine.
        {"1.5", " 1 ", 0, 1, {"Line 1: comm port >1.5< (1 to 16), 0 is used"}},
        {"COM2", " 1 ", 0, 1, {"Line 1: comm port >COM2< (1 to 16), 0 is used"}},
        {" 17 ", " 1 ", 0, 1, {"Line 1: comm port >17< (1 to 16), 0 is used"}},
        {" 0 ", " 1 ", 0, 1, {"Line 1: comm port >0< (1 to 16), 0 is used"}},
        {" 2 ", "1.5", 2, 0, {"Line 7: controller group >1.5< (0 to 2), 0 is used"}},
        {" 2 ", " 3 ", 2, 0, {"Line 7: controller group >3< (0 to 2), 0 is used"}},
        {" 2 ", "-1", 2, 0, {"Line 7: controller group >-1< (0 to 2), 0 is used"}},
        {" 2 ", "", 2, 0, {"Line 7: controller group >< (0 to 2), 0 is used"}},
        {"2x", "1 2", 0, 0,
         {"Line 1: comm port >2x< (1 to 16), 0 is used", "Line 7: controller group >1 2< (0 to 2), 0 is used"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((c.port + " / " + c.group).toStdString());
        ResetSharedState();
        writeFile("Quinrex3.cfg", settings(c.port, c.group));
        boxes_.clear();
        ReadSystemConfig();
        EXPECT_EQ(gCommPort, c.commPort);
        EXPECT_EQ(gControllerGroup, c.controllerGroup);
        // The rest of the file is read as ever.
        EXPECT_EQ(gProtocolCode + gDefaultFolder + QString::number(gInstruments.Count()), "Z/data/logs/1");
        if (c.told.isEmpty()) {
            EXPECT_EQ(boxes_.count(), 0) << boxes_.last().text.toStdString();
            continue;
        }
        ASSERT_EQ(boxes_.count(), 1);
        EXPECT_EQ(boxes_.last().title, "Invalid Communications Setting");
        // All refused lines share one box, in file order and joined by '\r', each quoting the text
        // exactly as written between > and <.
        EXPECT_EQ(boxes_.last().text, "Settings in Quinrex3.cfg that name no port or controller group:\r"
                                          + c.told.join('\r') + "\rCorrect them in Communications Setup.");
    }
}
