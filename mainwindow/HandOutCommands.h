// The main window's hand-overs to other programs: the selection copied to
// the clipboard (Ctrl+C) or dragged out of the file list, files of the
// clipboard pasted into the open folder (Ctrl+V), and Open (Ctrl+O), which
// gives a file to the desktop's application for its kind.  What goes out
// is exported into the staging folder when the other program asks for it,
// through the export flow, so the activity log records it like any export;
// a paste is an import through the import flow, with its name question.
// Nothing is ever moved out of the disk: there is no cut.
#ifndef TOVEK_MAINWINDOW_HAND_OUT_COMMANDS_H_
#define TOVEK_MAINWINDOW_HAND_OUT_COMMANDS_H_

#include <QObject>
#include <QPointer>
#include <QStringList>

#include "transfers/StagingFolder.h"

class LanguageResources;
class QAbstractItemView;
class QMimeData;

namespace tovek {

class MainWindowExport;
class MainWindowImport;
class StagedFiles;
class StoreBrowser;
class UnusedFolderRemover;

class MainWindowHandOut : public QObject {
  Q_OBJECT

 public:
  // window: the owner of messages.  list: the file list whose selection
  // goes out.  importer: null while the disk cannot be written (no paste).
  // staging_parent: where the staging folder is made; empty for the
  // runtime folder.  The leftovers of runs that are gone are removed now.
  MainWindowHandOut(QWidget* window, StoreBrowser* browser, LanguageResources* lang,
                    QAbstractItemView* list, MainWindowExport* exporter, MainWindowImport* importer,
                    const QString& staging_parent = QString());
  // The staging folder goes with everything in it.
  ~MainWindowHandOut() override;

  // Ctrl+C: the selected entries on the clipboard as files.
  void CopySelection();
  // Ctrl+V: the local files on the clipboard imported into the open folder.
  void Paste();
  // Ctrl+O: the first selected entry, a file, exported read-only into the
  // staging folder and opened with the desktop's application; false when
  // that entry is a folder (the caller opens it in the list).
  bool OpenSelectedFile();
  // The offer of the selected entries for a drag; null with nothing
  // selected.  The caller owns it.
  StagedFiles* OfferSelection();
  // The program's end: a clipboard still holding our offer is cleared and
  // the staging folder removed.
  void End();

  StagingFolder& Staging() { return staging_; }
  // Where the batches of ended offers wait until no other program reads
  // them.
  UnusedFolderRemover& Remover() { return *remover_; }

 private:
  StagedFiles* Offer(const QStringList& display_forms);
  // Exports into batch; the paths of the top-level entries it holds then.
  QStringList ExportInto(const QStringList& display_forms, const QString& batch);
  QStringList SelectedDisplayForms() const;

  QWidget* window_;
  StoreBrowser* browser_;
  LanguageResources* lang_;
  QPointer<QAbstractItemView> list_;
  QPointer<MainWindowExport> exporter_;
  QPointer<MainWindowImport> importer_;
  StagingFolder staging_;
  UnusedFolderRemover* remover_;
  bool open_notice_shown_ = false;
};

}  // namespace tovek

#endif  // TOVEK_MAINWINDOW_HAND_OUT_COMMANDS_H_
