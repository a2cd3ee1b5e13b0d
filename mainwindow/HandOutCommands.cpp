#include "mainwindow/HandOutCommands.h"

#include <sys/stat.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QItemSelectionModel>
#include <QUrl>

#include "mainwindow/ExportCommands.h"
#include "mainwindow/ImportCommands.h"
#include "mainwindow/StoreBrowser.h"
#include "mainwindow/StoreModel.h"
#include "store/StoreEngine.h"
#include "transfers/StagedFiles.h"
#include "transfers/UnusedFolderRemover.h"
#include "widgets/LanguageResources.h"
#include "widgets/MessageBoxes.h"
#include "widgets/TextIds.h"

namespace tovek {

namespace {

// Whether the clipboard holds an offer of this program now (another
// program's data never is one).
bool ClipboardHoldsOffer() {
  return qobject_cast<const StagedFiles*>(QApplication::clipboard()->mimeData()) != nullptr;
}

// An ended offer's batch goes once nothing has touched its files for this
// long, or after the longest wait in any case.
constexpr int kQuietMs = 30 * 1000;
constexpr int kLongestWaitMs = 10 * 60 * 1000;

}  // namespace

MainWindowHandOut::MainWindowHandOut(QWidget* window, StoreBrowser* browser,
                                     LanguageResources* lang, QAbstractItemView* list,
                                     MainWindowExport* exporter, MainWindowImport* importer,
                                     const QString& staging_parent)
    : QObject(window),
      window_(window),
      browser_(browser),
      lang_(lang),
      list_(list),
      exporter_(exporter),
      importer_(importer),
      staging_(staging_parent),
      remover_(new UnusedFolderRemover(kQuietMs, kLongestWaitMs, this)) {
  // Without it nothing can be handed out: each request then finds no files.
  staging_.Create();
}

MainWindowHandOut::~MainWindowHandOut() { End(); }

void MainWindowHandOut::End() {
  if (ClipboardHoldsOffer()) QApplication::clipboard()->clear();
  staging_.Remove();
}

QStringList MainWindowHandOut::SelectedDisplayForms() const {
  QStringList forms;
  if (list_ == nullptr) return forms;
  for (const QString& name : SelectedEntryNames(list_->selectionModel())) {
    forms << browser_->Location().DisplayFormOf(name);
  }
  return forms;
}

QStringList MainWindowHandOut::ExportInto(const QStringList& display_forms, const QString& batch) {
  if (exporter_ == nullptr) return {};
  const std::optional<ExportOutcome> outcome = exporter_->ExportInto(display_forms, batch);
  if (!outcome) return {};
  // A file that failed its checksum is kept under another name, which is
  // not offered either.
  QStringList failed;
  for (const TransferFailure& f : outcome->report.failures) {
    failed << QFile::decodeName(QByteArray::fromStdString(f.path))
           << QFile::decodeName(QByteArray::fromStdString(DamagedName(f.path)));
  }
  // What the batch holds now is what was exported.
  QStringList paths;
  const QDir dir(batch);
  for (const QString& name :
       dir.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                     QDir::Name)) {
    const QString path = PathDirectlyInside(batch, name);
    if (!path.isEmpty() && !failed.contains(path)) paths << path;
  }
  return paths;
}

StagedFiles* MainWindowHandOut::Offer(const QStringList& display_forms) {
  QPointer<MainWindowHandOut> self(this);
  return new StagedFiles([self]()
                             -> QString { return self ? self->staging_.NewBatch() : QString(); },
                         [self, display_forms](const QString& batch) -> QStringList {
                           return self ? self->ExportInto(display_forms, batch) : QStringList();
                         },
                         [self](const QString& batch) {
                           if (self) {
                             self->remover_->RemoveWhenUnused(batch);
                           } else {
                             QDir(batch).removeRecursively();
                           }
                         });
}

StagedFiles* MainWindowHandOut::OfferSelection() {
  const QStringList forms = SelectedDisplayForms();
  return forms.isEmpty() ? nullptr : Offer(forms);
}

void MainWindowHandOut::CopySelection() {
  if (StagedFiles* offer = OfferSelection()) QApplication::clipboard()->setMimeData(offer);
}

void MainWindowHandOut::Paste() {
  if (importer_ == nullptr) return;
  const QStringList paths = OfferedLocalPaths(QApplication::clipboard()->mimeData());
  if (!paths.isEmpty()) importer_->ImportDropped(paths, browser_->CurrentNode());
}

bool MainWindowHandOut::OpenSelectedFile() {
  if (list_ == nullptr) return true;
  const QString name = SelectedEntryNames(list_->selectionModel()).value(0);
  if (name.isEmpty()) return true;
  const EntryNode* node = browser_->ChildNode(name);
  if (node != nullptr && node->kind == kKindFolder) return false;
  const QString batch = staging_.NewBatch();
  const QStringList paths = batch.isEmpty()
                                ? QStringList()
                                : ExportInto({browser_->Location().DisplayFormOf(name)}, batch);
  if (paths.size() != 1) {
    // A failed export was told by the flow; a batch that could not be made
    // is told here.
    if (batch.isEmpty()) {
      ShowMessageText(window_, *lang_, lang_->Text(kTextOpenFailed).arg(name),
                      QMessageBox::Warning);
    }
    return true;
  }
  // Read-only, so that the application says so before the user edits a
  // copy whose changes would stay behind.
  ::chmod(QFile::encodeName(paths.front()).constData(), 0400);
  if (!open_notice_shown_) {
    open_notice_shown_ = true;
    ShowMessage(window_, *lang_, kTextOpenedCopyNotice, QMessageBox::Information);
  }
  if (!QDesktopServices::openUrl(QUrl::fromLocalFile(paths.front()))) {
    ShowMessageText(window_, *lang_, lang_->Text(kTextOpenFailed).arg(name), QMessageBox::Warning);
  }
  return true;
}

}  // namespace tovek
