/*
 * Builds a modal box completely in its constructor: first the child widgets, then the nested
 * layouts, then link targets and icons, and last the texts from the loaded language resources.
 * ShowModal is the short way to run it; the links and the OK button are wired here, so nothing
 * else has to be set before exec().
 */
#include "widgets/AboutDialog.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "widgets/HyperLink.h"
#include "widgets/IconButton.h"
#include "widgets/IconIds.h"
#include "widgets/ShippedFiles.h"
#include "widgets/ShellIcons.h"
#include "widgets/TextIds.h"

tovek::AboutDialog::AboutDialog(QWidget* parent) : QDialog(parent) {
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);

  auto* banner = new QLabel(this);
  banner->setPixmap(AppPicture(tovek::kPictureBanner));
  // Pinned to the picture's size, so the layout can neither stretch nor squeeze the label.
  banner->setFixedSize(banner->pixmap().size());

  product_ = new QLabel(this);
  product_->setObjectName("text1015");
  second_ = new QLabel(this);
  second_->setObjectName("text1037");

  auto* icon = new QLabel(this);
  icon->setPixmap(AppIcon(tovek::kIconProgram).pixmap(32, 32));

  home_ = new tovek::HyperLink(this);
  home_->setObjectName("link1005");
  mail_ = new tovek::HyperLink(this);
  mail_->setObjectName("link1007");
  ok_ = new tovek::IconButton(this);
  ok_->setObjectName("button1");
  // Enter presses OK, and accept() then ends exec().
  ok_->setDefault(true);
  connect(ok_, &QPushButton::clicked, this, &QDialog::accept);

  // Banner across the top, two text lines, then icon, links and OK in one
  // row.
  auto* texts = new QVBoxLayout;
  texts->setContentsMargins(12, 6, 12, 0);
  texts->addWidget(product_);
  texts->addWidget(second_);
  auto* bottom = new QHBoxLayout;
  bottom->setContentsMargins(12, 0, 8, 8);
  bottom->addWidget(icon);
  bottom->addSpacing(8);
  bottom->addWidget(home_);
  bottom->addSpacing(16);
  bottom->addWidget(mail_);
  bottom->addStretch(1);
  bottom->addWidget(ok_);
  auto* layout = new QVBoxLayout(this);
  // No outer margins, so the banner touches the window's edges; the two inner layouts bring their
  // own.
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(6);
  layout->addWidget(banner, 0, Qt::AlignLeft | Qt::AlignTop);
  layout->addLayout(texts);
  layout->addLayout(bottom);
  // Keeps the window at its size hint, so it follows the texts set further down and the user
  // cannot resize it.
  layout->setSizeConstraint(QLayout::SetFixedSize);

  home_->SetURL(ManualUrl());
  mail_->SetURL(ContactUrl());
  home_->ReportFailuresTo(this, &lang_);
  mail_->ReportFailuresTo(this, &lang_);
  ok_->SetIcon(tovek::kIconOk);
  setWindowIcon(AppIcon(tovek::kIconAbout));

  // Load comes before the first Text call, as the texts below are looked up in lang_.
  lang_.Load();
  setWindowTitle(lang_.Text(tovek::kTextAboutCaption));
  product_->setText(lang_.Text(tovek::kTextAboutProduct));
  second_->setText(lang_.Text(tovek::kTextAboutCopyright));
  home_->SetLinkText(lang_.Text(tovek::kTextHomePageLink));
  mail_->SetLinkText(lang_.Text(tovek::kTextContactLink));
  ok_->setText(lang_.Text(tovek::kTextOk));
}

void tovek::AboutDialog::ShowModal(QWidget* parent) {
  // On the stack: exec() blocks until the box closes, and the box with its child widgets goes on
  // return.
  tovek::AboutDialog box(parent);
  box.exec();
}
