// The file dialog on Qt: QFileDialog, in Qt's own form rather than the
// desktop's, so that it looks and behaves the same on every desktop and
// under a test's bare X server.
#include "platform/ui/FileDialog.h"

#include <QApplication>
#include <QFileDialog>
#include <QStringList>

#include "platform/ui/qt/FreedMemory.h"
#include "platform/ui/qt/NativeWindow.h"

namespace {

// "CSV files (*.csv)|*.csv|All files (*.*)|*.*||" -> Qt's filters, each a
// description with its patterns: "CSV files (*.csv)", "All files (*.*)".
QStringList QtNameFilters(const std::string& filter) {
    QStringList parts = QString::fromUtf8(filter.c_str()).split('|');
    QStringList filters;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        if (parts[i].isEmpty()) {
            break;
        }
        const QString patterns = QString(parts[i + 1]).replace(';', ' ');
        filters << (parts[i].contains('(') ? parts[i] : parts[i] + " (" + patterns + ")");
    }
    return filters;
}

}  // namespace

INT_PTR CFileDialog::DoModal() {
    if (QApplication::instance() == nullptr) {
        return IDCANCEL;
    }
    QWidget* owner = m_pParentWnd != nullptr && m_pParentWnd->m_hWnd != nullptr
                         ? m_pParentWnd->m_hWnd->Widget()
                         : nullptr;
    const tarvex::platform::FreedMemoryReturnedAtEnd
        freedMemoryReturned;  // after the dialog is gone
    QFileDialog dialog(owner, QString::fromUtf8(m_strTitle.GetString()));
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setAcceptMode(m_bOpenFileDialog ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
    dialog.setFileMode(m_bOpenFileDialog ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    dialog.setOption(QFileDialog::DontConfirmOverwrite, (m_dwFlags & OFN_OVERWRITEPROMPT) == 0);
    if (!m_strDefaultExt.IsEmpty()) {
        dialog.setDefaultSuffix(QString::fromUtf8(m_strDefaultExt.GetString()));
    }
    const QStringList filters = QtNameFilters(m_strFilter.str());
    if (!filters.isEmpty()) {
        dialog.setNameFilters(filters);
    }
    if (!m_strInitialDir.IsEmpty()) {
        dialog.setDirectory(QString::fromUtf8(m_strInitialDir.GetString()));
    }
    if (!m_strFileName.IsEmpty()) {
        dialog.selectFile(QString::fromUtf8(m_strFileName.GetString()));
    }
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return IDCANCEL;
    }
    m_strPathName = dialog.selectedFiles().constFirst().toUtf8().constData();
    return IDOK;
}
