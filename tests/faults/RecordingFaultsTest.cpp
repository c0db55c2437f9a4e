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

#include <algorithm>
#include <cstdlib>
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

// A row's mode_cmd and throttle_cmd: "1,0" for Stop at throttle 0.
std::string Commands(const std::string& row) {
    return Field(row, 18) + "," + Field(row, 19);
}

// Whether a row of `content` holds the commands `sent`.
bool AnyRowSent(const std::string& content, const std::string& sent) {
    const std::vector<std::string> rows = Rows(content);
    return std::any_of(rows.begin(), rows.end(),
                       [&](const std::string& row) { return Commands(row) == sent; });
}

// Whether the system menu offers `id` (not greyed).
bool MenuOffers(CTarvexDlg& panel, UINT id) {
    CMenu* menu = panel.GetSystemMenu(FALSE);
    return menu != nullptr && (menu->GetMenuState(id, MF_BYCOMMAND) & MF_GRAYED) == 0;
}

bool MarkShown(CTarvexDlg& panel) {
    CWnd* mark = panel.GetDlgItem(IDC_RECORD_MARK);
    return mark != nullptr && mark->IsWindowVisible();
}

void Release(FakeDisk& disk) {
    {
        std::lock_guard lock(disk.mutex);
        disk.holdWrites = false;
    }
    disk.changed.notify_all();
}

using RecordingFaults = PanelFaultTest;

TEST_F(RecordingFaults, EveryFrameIsRecordedWithTheCommandsUntilTheMenuStopsIt) {
    LiveController controller(Folder(), "SIM0");
    FakeDisk disk;
    CTarvexDlg dlg;
    dlg.RecordFromStart(std::make_unique<FakeFile>(disk), "/runs/run.csv");
    std::string titleWhileRecording;
    std::string titleAfter;
    std::string markWhileRecording;
    RunPanel(dlg, [&](CTarvexDlg& panel) {
        ASSERT_TRUE(panel.IsRecording());
        titleWhileRecording = Title(panel);
        EXPECT_FALSE(MenuOffers(panel, IDM_RECORD_START)) << "one record at a time";
        EXPECT_TRUE(MenuOffers(panel, IDM_RECORD_STOP));
        ASSERT_TRUE(WaitUntil([&] { return AnyRowSent(Content(disk), "0,0"); }, 5000ms))
            << "awaited rows of the locked panel";
        SendCommand(panel, IDC_ENABLE_CTRL, BN_CLICKED);
        ASSERT_TRUE(WaitUntil([&] { return AnyRowSent(Content(disk), "1,0"); }, 5000ms))
            << "awaited rows with Stop, saw " << Content(disk).size() << " bytes";
        EXPECT_TRUE(MarkShown(panel));
        markWhileRecording = ControlText(panel, IDC_RECORD_MARK);
        panel.SendMessage(WM_SYSCOMMAND, IDM_RECORD_STOP, 0);
        EXPECT_FALSE(panel.IsRecording());
        EXPECT_FALSE(MarkShown(panel));
        EXPECT_TRUE(MenuOffers(panel, IDM_RECORD_START));
        EXPECT_FALSE(MenuOffers(panel, IDM_RECORD_STOP));
        ASSERT_TRUE(
            WaitUntil([&] { return Title(panel).find(" saved to ") != std::string::npos; }, 5000ms))
            << Title(panel);
        titleAfter = Title(panel);
    });
    EXPECT_EQ(titleWhileRecording, std::string(kTitle) + " - recording run.csv");
    EXPECT_EQ(markWhileRecording.rfind("REC ", 0), 0U) << markWhileRecording;
    EXPECT_GT(std::stoul(markWhileRecording.substr(4)), 0U) << markWhileRecording;

    const std::string content = Content(disk);
    ASSERT_EQ(content.substr(0, record::HeaderLine().size()), record::HeaderLine());
    ASSERT_EQ(content.back(), '\n');
    const std::vector<std::string> rows = Rows(content);
    ASSERT_GT(rows.size(), 6U);
    EXPECT_EQ(titleAfter, std::string(kTitle) + " - " + std::to_string(rows.size()) +
                              " rows saved to /runs/run.csv");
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
        const std::string commands = Commands(row);
        if (stopSeen) {
            EXPECT_EQ(commands, "1,0") << "Stop stays until the end: " << row;
        }
        stopSeen = stopSeen || commands == "1,0";
        // What the controller sends: 12.0 V power, 5.0 V receiver, 20 degrees.
        if (statusSeen) {
            EXPECT_EQ(Field(row, 6), "20") << row;
        } else {
            EXPECT_EQ(Field(row, 6), "") << "no status has come: " << row;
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
        ASSERT_TRUE(
            WaitUntil([&] { return Title(panel).find("stopped") != std::string::npos; }, 10000ms))
            << "awaited the end of the recording: " << Title(panel);
        EXPECT_FALSE(panel.IsRecording());
        title = Title(panel);
        (void)controller.TakeCommands();
        linkGoesOn = WaitUntil([&] { return !controller.TakeCommands().empty(); }, 5000ms);
    });
    EXPECT_EQ(title.rfind(std::string(kTitle) + " - Recording stopped (cannot write: " +
                              SystemErrorText(kNoSpace) + "): ",
                          0),
              0U)
        << title;
    EXPECT_NE(title.find(" rows saved to run.csv, "), std::string::npos) << title;
    EXPECT_NE(title.find(" lost"), std::string::npos) << title;
    EXPECT_TRUE(linkGoesOn) << "the panel kept sending its commands";
    const std::string content = Content(disk);
    EXPECT_EQ(content.back(), '\n') << "whole lines only";
}

// Answers the save dialog that the menu's "Start recording..." opens, once it
// shows: with `path`, or cancelled when `path` is empty. What the dialog
// offered as the name is kept.
void AnswerTheSaveDialog(const std::string& path, std::string* offered, std::string* folder) {
    QTimer::singleShot(50, [path, offered, folder] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (dialog == nullptr) {
            AnswerTheSaveDialog(path, offered, folder);  // not shown yet
            return;
        }
        if (folder != nullptr) {
            *folder = dialog->directory().absolutePath().toStdString();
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
    TempFolder home;
    const char* oldHome = std::getenv("HOME");
    const std::string savedHome = oldHome != nullptr ? oldHome : "";
    ::setenv("HOME", home.Path().c_str(), 1);
    CTarvexDlg dlg;
    std::string offered;
    std::string offeredFolder;
    bool recordingAfterCancel = true;
    std::string titleWhileRecording;
    RunPanel(dlg, [&](CTarvexDlg& panel) {
        AnswerTheSaveDialog("", &offered, &offeredFolder);
        panel.SendMessage(WM_SYSCOMMAND, IDM_RECORD_START, 0);
        recordingAfterCancel = panel.IsRecording();

        AnswerTheSaveDialog(path, &offered, nullptr);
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
    if (oldHome != nullptr) {
        ::setenv("HOME", savedHome.c_str(), 1);
    } else {
        ::unsetenv("HOME");
    }
    EXPECT_FALSE(recordingAfterCancel) << "a cancelled dialog records nothing";
    EXPECT_EQ(offered, "run.csv");
    EXPECT_EQ(std::filesystem::path(offeredFolder), std::filesystem::path(home.Path()))
        << "the dialog starts in the user's documents folder";
    EXPECT_EQ(titleWhileRecording, std::string(kTitle) + " - recording chosen.csv");
    std::ifstream in(path, std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    const std::string text = content.str();
    EXPECT_EQ(text.substr(0, record::HeaderLine().size()), record::HeaderLine());
    EXPECT_FALSE(Rows(text).empty());
    EXPECT_EQ(text.back(), '\n');
}

// A disk that hangs under the record: the menu's stop returns at once, the
// panel goes on sending, and the title tells what was saved once the disk
// answers.
TEST_F(RecordingFaults, AStopNeverWaitsForAHungDisk) {
    LiveController controller(Folder(), "SIM0");
    FakeDisk disk;
    disk.holdWrites = true;
    CTarvexDlg dlg;
    dlg.RecordFromStart(std::make_unique<FakeFile>(disk), "/runs/hung.csv");
    std::string titleWhileSaving;
    std::string titleAfter;
    bool sendingWhileHung = false;
    RunPanel(dlg, [&](CTarvexDlg& panel) {
        ASSERT_TRUE(WaitUntil(
            [&] {
                return ControlText(panel, IDC_RECORD_MARK) != "REC 0" &&
                       !ControlText(panel, IDC_RECORD_MARK).empty();
            },
            5000ms))
            << "awaited rows";
        panel.SendMessage(WM_SYSCOMMAND, IDM_RECORD_STOP, 0);
        EXPECT_FALSE(panel.IsRecording());
        titleWhileSaving = Title(panel);
        (void)controller.TakeCommands();
        sendingWhileHung = WaitUntil([&] { return !controller.TakeCommands().empty(); }, 5000ms);
        EXPECT_EQ(Title(panel), titleWhileSaving) << "an end told while the disk hangs";
        Release(disk);
        ASSERT_TRUE(WaitUntil([&] { return Title(panel).find(" saved to ") != std::string::npos; },
                              10000ms))
            << Title(panel);
        titleAfter = Title(panel);
    });
    EXPECT_EQ(titleWhileSaving, std::string(kTitle) + " - saving /runs/hung.csv");
    EXPECT_TRUE(sendingWhileHung) << "the panel kept sending while the disk hung";
    const std::vector<std::string> rows = Rows(Content(disk));
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(titleAfter, std::string(kTitle) + " - " + std::to_string(rows.size()) +
                              " rows saved to /runs/hung.csv");
}

// The record's queue overflows while the disk hangs: the recording stops
// without the panel waiting, says so once the disk answers, and counts what
// was lost.
TEST_F(RecordingFaults, AnOverflowOnAHungDiskStopsTheRecordingWithoutWaiting) {
    LiveController controller(Folder(), "SIM0");
    FakeDisk disk;
    disk.holdWrites = true;
    CTarvexDlg dlg;
    dlg.m_recordWriterOptions.queueCapacity = 3;
    dlg.RecordFromStart(std::make_unique<FakeFile>(disk), "/runs/slow.csv");
    std::string titleWhileSaving;
    std::string titleAfter;
    bool sendingWhileHung = false;
    RunPanel(dlg, [&](CTarvexDlg& panel) {
        ASSERT_TRUE(WaitUntil([&] { return !panel.IsRecording(); }, 10000ms))
            << "awaited the overflow";
        EXPECT_FALSE(MarkShown(panel));
        titleWhileSaving = Title(panel);
        (void)controller.TakeCommands();
        sendingWhileHung = WaitUntil([&] { return !controller.TakeCommands().empty(); }, 5000ms);
        Release(disk);
        ASSERT_TRUE(
            WaitUntil([&] { return Title(panel).find(" lost") != std::string::npos; }, 10000ms))
            << Title(panel);
        titleAfter = Title(panel);
    });
    EXPECT_EQ(titleWhileSaving, std::string(kTitle) + " - saving /runs/slow.csv");
    EXPECT_TRUE(sendingWhileHung);
    EXPECT_EQ(titleAfter.rfind(std::string(kTitle) +
                                   " - Recording stopped (the disk did not keep up): 3 rows saved "
                                   "to /runs/slow.csv, ",
                               0),
              0U)
        << titleAfter;
    EXPECT_EQ(Rows(Content(disk)).size(), 3U);
}

}  // namespace
