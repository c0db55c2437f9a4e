// The application: it runs the panel modally and ends when the panel ends;
// or, for a record to look at, only a trend window over that run.
#pragma once

#include <memory>
#include <string>

#include "panel/RecordedRun.h"

#include "platform/sys/RecordFile.h"
#include "platform/ui/Afx.h"

class CTarvexApp : public CWinApp {
  public:
    CTarvexApp() = default;
    BOOL InitInstance() override;

    // The panel records into `file` (created as `path`) from its start.
    void RecordFromStart(std::unique_ptr<tarvex::RecordFile> file, std::string path);
    // The program shows `run` alone under `title`: no panel, no port.
    void ViewRecord(std::unique_ptr<tarvex::panel::RecordedRun> run, std::string title);

  private:
    std::unique_ptr<tarvex::RecordFile> m_recordFile;
    std::string m_strRecordPath;
    std::unique_ptr<tarvex::panel::RecordedRun> m_viewRun;
    std::string m_strViewTitle;

  public:
  protected:
    DECLARE_MESSAGE_MAP()
};
