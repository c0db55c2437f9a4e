// Recording a run in the real panel against a live controller: a row for
// every frame the controller sent, in its turn of types, with the commands
// the panel sent; the title while recording; the system menu's stop; and a
// disk that fills up, which ends the recording while the panel and its link
// go on.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QTest>
#include <QTimer>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "TarvexVersion.h"
#include "panel/TarvexDlg.h"
#include "platform/sys/SystemError.h"
#include "record/RecordRow.h"
#include "tests/support/FakeRecordFile.h"
#include "tests/support/PanelHarness.h"

using namespace tarvex;
using namespace tarvex::test;

namespace {

constexpr const char* kTitle = "Tarvex V" TARVEX_VERSION;

std::string Title(CTarvexDlg& panel) {
    CString title;
    panel.GetWindowText(title);
    return title.str();
}

std::string Content(FakeDisk& disk) {
    std::lock_guard lock(disk.mutex);
    return disk.content;
}

std::vector<std::string> Rows(const std::string& content) {
    std::vector<std::string> rows;
    std::istringstream in(content);
    std::string line;
    std::getline(in, line);  // the header
    while (std::getline(in, line)) {
        rows.push_back(line);
    }
    return rows;
}

std::string Field(const std::string& row, int index) {
    std::istringstream in(row);
    std::string field;
    for (int i = 0; i <= index && std::getline(in, field, ','); ++i) {
    }
    return field;
}

using RecordingFaults = PanelFaultTest;

TEST_F(RecordingFaults, EveryFrameIsRecordedWithTheCommandsUntilTheMenuStopsIt) {
    LiveController controller(Folder(), "SIM0");
    FakeDisk disk;
    CTarvexDlg dlg;
    dlg.RecordFromStart(std::make_unique<FakeFile>(disk), "/runs/run.csv");
    std::string titleWhileRecording;
    std::string titleAfter;
    RunPanel(dlg, [&](CTarvexDlg& panel) {
        ASSERT_TRUE(panel.IsRecording());
        titleWhileRecording = Title(panel);
        ASSERT_TRUE(
            WaitUntil([&] { return Content(disk).find(",0,0\n") != std::string::npos; }, 5000ms))
            << "awaited rows of the locked panel";
        SendCommand(panel, IDC_ENABLE_CTRL, BN_CLICKED);
        ASSERT_TRUE(
            WaitUntil([&] { return Content(disk).find(",1,0\n") != std::string::npos; }, 5000ms))
            << "awaited rows with Stop, saw " << Content(disk).size() << " bytes";
        panel.SendMessage(WM_SYSCOMMAND, IDM_RECORD_STOP, 0);
        EXPECT_FALSE(panel.IsRecording());
        titleAfter = Title(panel);
    });
    EXPECT_EQ(titleWhileRecording, std::string(kTitle) + " - recording run.csv");
    EXPECT_EQ(titleAfter, kTitle);

    const std::string content = Content(disk);
    ASSERT_EQ(content.substr(0, record::HeaderLine().size()), record::HeaderLine());
    ASSERT_EQ(content.back(), '\n');
    const std::vector<std::string> rows = Rows(content);
    ASSERT_GT(rows.size(), 6U);
    // The controller sends the six types in turn: a row lost anywhere between
    // the decoder and the file breaks the turn.
    int previous = 0;
    bool stopSeen = false;
    bool statusSeen = false;
    for (const std::string& row : rows) {
        const int type = std::stoi(Field(row, 2));
        // The record holds the controller's temperature from its first
        // status frame (type 1) on; before, nothing of it was reported.
        statusSeen = statusSeen || type == 1;
        if (previous != 0) {
            ASSERT_EQ(type, previous % 6 + 1) << "after a type " << previous << " row: " << row;
        }
        previous = type;
        const std::string commands = Field(row, 18) + "," + Field(row, 19);
        if (stopSeen) {
            EXPECT_EQ(commands, "1,0") << "Stop stays until the end: " << row;
        }
        stopSeen = stopSeen || commands == "1,0";
        // What the controller sends: 12.0 V power, 5.0 V receiver, 20 degrees.
        if (statusSeen) {
            EXPECT_EQ(Field(row, 6), "20") << row;
        }
    }
    EXPECT_TRUE(stopSeen);
    EXPECT_EQ(Field(rows.back(), 8), "12.0");
    EXPECT_EQ(Field(rows.back(), 9), "5.0");
}

TEST_F(RecordingFaults, AFullDiskEndsTheRecordingAndThePanelGoesOn) {
    LiveController controller(Folder(), "SIM0");
    FakeDisk disk;
    disk.room = record::HeaderLine().size() + 300;  // two or three rows
    CTarvexDlg dlg;
    dlg.RecordFromStart(std::make_unique<FakeFile>(disk), "run.csv");
    std::string title;
    bool linkGoesOn = false;
    RunPanel(dlg, [&](CTarvexDlg& panel) {
        ASSERT_TRUE(WaitUntil([&] { return !panel.IsRecording(); }, 10000ms))
            << "awaited the end of the recording";
        title = Title(panel);
        (void)controller.TakeCommands();
        linkGoesOn = WaitUntil([&] { return !controller.TakeCommands().empty(); }, 5000ms);
    });
    EXPECT_EQ(title.rfind(std::string(kTitle) + " - Recording to run.csv stopped (cannot write: " +
                              SystemErrorText(kNoSpace) + "): ",
                          0),
              0U)
        << title;
    EXPECT_NE(title.find(" lost"), std::string::npos) << title;
    EXPECT_TRUE(linkGoesOn) << "the panel kept sending its commands";
    const std::string content = Content(disk);
    EXPECT_EQ(content.back(), '\n') << "whole lines only";
}

// Answers the save dialog that the menu's "Start recording..." opens, once it
// shows: with `path`, or cancelled when `path` is empty. What the dialog
// offered as the name is kept.
void AnswerTheSaveDialog(const std::string& path, std::string* offered) {
    QTimer::singleShot(50, [path, offered] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (dialog == nullptr) {
            AnswerTheSaveDialog(path, offered);  // not shown yet
            return;
        }
        if (!dialog->selectedFiles().isEmpty()) {
            *offered = std::filesystem::path(dialog->selectedFiles().constFirst().toStdString())
                           .filename()
                           .string();
        }
        if (path.empty()) {
            dialog->reject();
            return;
        }
        // Typed into the name field, as the operator would.
        auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
        ASSERT_NE(name, nullptr);
        name->setText(QString::fromStdString(path));
        QMetaObject::invokeMethod(dialog, "accept");  // as the Save button does
    });
}

TEST_F(RecordingFaults, TheMenuStartsRecordingIntoTheFileChosenInTheSaveDialog) {
    LiveController controller(Folder(), "SIM0");
    TempFolder records;
    const std::string path = records.Path() + "/chosen.csv";
    CTarvexDlg dlg;
    std::string offered;
    bool recordingAfterCancel = true;
    std::string titleWhileRecording;
    RunPanel(dlg, [&](CTarvexDlg& panel) {
        AnswerTheSaveDialog("", &offered);
        panel.SendMessage(WM_SYSCOMMAND, IDM_RECORD_START, 0);
        recordingAfterCancel = panel.IsRecording();

        AnswerTheSaveDialog(path, &offered);
        panel.SendMessage(WM_SYSCOMMAND, IDM_RECORD_START, 0);
        ASSERT_TRUE(panel.IsRecording());
        titleWhileRecording = Title(panel);
        ASSERT_TRUE(WaitUntil(
            [&] {
                std::error_code error;
                const auto size = std::filesystem::file_size(path, error);
                return !error && size > record::HeaderLine().size();
            },
            5000ms))
            << "awaited rows in " << path << ", title " << Title(panel);
        panel.SendMessage(WM_SYSCOMMAND, IDM_RECORD_STOP, 0);
    });
    EXPECT_FALSE(recordingAfterCancel) << "a cancelled dialog records nothing";
    EXPECT_EQ(offered, "run.csv");
    EXPECT_EQ(titleWhileRecording, std::string(kTitle) + " - recording chosen.csv");
    std::ifstream in(path, std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    const std::string text = content.str();
    EXPECT_EQ(text.substr(0, record::HeaderLine().size()), record::HeaderLine());
    EXPECT_FALSE(Rows(text).empty());
    EXPECT_EQ(text.back(), '\n');
}

}  // namespace
