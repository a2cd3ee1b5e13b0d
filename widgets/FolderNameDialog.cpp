/*
 * Builds a one-field form and decides in accept() whether it may close. The constructor makes the
 * widgets, then fills them from the language record and lays them out. OK leads to accept(), which
 * hands the typed text to CheckFolderName and either warns or ends the run.
 */
#include "widgets/FolderNameDialog.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>

#include "widgets/FolderName.h"
#include "widgets/IconButton.h"
#include "widgets/IconIds.h"
#include "widgets/MessageBoxes.h"
#include "widgets/ShellIcons.h"
#include "widgets/TextIds.h"

tovek::FolderNameDialog::FolderNameDialog(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("FolderNameDialog"));
  label_ = new QLabel(this);
  edit_ = new QLineEdit(this);
  edit_->setObjectName(QStringLiteral("folderNameEdit"));
  MakeOkCancelButtons(this, &ok_, &cancel_);
  setWindowIcon(AppIcon(tovek::kIconFolderNameDialog));

  // Loaded before any text is set, because Text() returns an empty string without a table.
  lang_.Load();
  label_->setText(lang_.Text(tovek::kTextFolderNameLabel));
  ok_->setText(lang_.Text(tovek::kTextOk));
  cancel_->setText(lang_.Text(tovek::kTextCancel));
  setWindowTitle(lang_.Text(tovek::kTextNewFolder));

  auto* grid = new QGridLayout(this);
  grid->addWidget(label_, 0, 0);
  grid->addWidget(edit_, 0, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(ok_);
  buttons->addStretch(1);
  buttons->addWidget(cancel_);
  // The row spans both columns, so its stretch pushes OK and Cancel to opposite edges.
  grid->addLayout(buttons, 1, 0, 1, 2);
  edit_->setMinimumWidth(180);
}

void tovek::FolderNameDialog::showEvent(QShowEvent* event) {
  // The same object is run again after a refused name: the typed name
  // stays, selected, so it can be corrected or typed over.
  edit_->selectAll();
  edit_->setFocus();
  QDialog::showEvent(event);
}

void tovek::FolderNameDialog::accept() {
  name_ = edit_->text();
  const int warning = tovek::CheckFolderName(name_);
  if (warning != 0) {
    // Returning without QDialog::accept() keeps the dialog open with the typed text in place.
    ShowMessage(this, lang_, warning, QMessageBox::Warning);
    return;
  }
  QDialog::accept();
}
