#pragma once
// The tools' line: the simulator on COM7, with the sample definition tables loaded.
#include "core/deffiles.h"
#include "core/transports.h"
#include "shell/toolwidgets.h"
#include "support/simline.h"
#include "support/typed_sweep.h"

inline const char* const kToolLine = R"(
instrument 50 group 0 protocol Z
zcmd 50 0x00 "0C110123"
instrument 51 group 0 protocol R
reg 51 1 1234
instrument 1 group 1 protocol R
preg 1 0x12 7
dinput 1 0x810 1
coil 1 0x810 0
reg 1 0x1000 0xFFFF
instrument 5 group 2 protocol A
reg 5 0x1001 0
)";

class ToolLineTest : public SimLineTest {
protected:
    void SetUp() override
    {
        SimLineTest::SetUp();
        copySampleData();
        modZarn::ReadxxGXrefFile();
        startLine(kToolLine);
        modZarn::gPassword = "QX3admin";
    }
    // Types each text into the tool's address box and clicks Write and Read:
    // each is refused on the error line, which names it as typed and the
    // addresses of `range` ("01 to FF"), with no box and nothing on the line.
    void expectRefusedAddresses(tool::AccessForm& f, const QStringList& texts, const QString& range)
    {
        sim_.clearLog();
        for (const QString& typed : texts) {
            SCOPED_TRACE(typed.toStdString());
            ASSERT_TRUE(typeOver(f.cbxAddress, typed));
            for (CommandButton* action : {f.cmdWrite, f.cmdRead}) {
                f.lblErrorMessageText->clear();
                f.txtValue->setText("77");
                action->click();
                EXPECT_EQ(f.lblErrorMessageText->text(),
                          "Address " + typed + ":Invalid instrument address, it must be " + range);
            }
        }
        EXPECT_EQ(boxes_.count(), 0) << boxes_.last().text.toStdString();
        EXPECT_TRUE(sim_.requests().empty()) << sim_.requests().front().toStdString();
    }
};

