// The application: it runs the panel modally and ends when the panel ends.
#pragma once

#include <memory>
#include <string>

#include "platform/sys/RecordFile.h"
#include "platform/ui/Afx.h"

class CTarvexApp : public CWinApp {
  public:
    CTarvexApp() = default;
    BOOL InitInstance() override;

    // The panel records into `file` (created as `path`) from its start.
    void RecordFromStart(std::unique_ptr<tarvex::RecordFile> file, std::string path);

  private:
    std::unique_ptr<tarvex::RecordFile> m_recordFile;
    std::string m_strRecordPath;

  public:
  protected:
    DECLARE_MESSAGE_MAP()
};
