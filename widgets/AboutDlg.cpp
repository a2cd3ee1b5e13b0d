/*
 * Puts together a fixed-size modal box in one constructor, with pictures, icons and texts fetched
 * by number. Qt's parent links own the child widgets, so the stored pointers are only for access
 * and need no delete. The order runs from widgets through layouts to link targets, and the texts
 * come last, once lang_ is loaded.
 */
#include "widgets/AboutDlg.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "widgets/HyperLink.h"
#include "widgets/IconButton.h"
#include "widgets/ShippedFiles.h"
#include "widgets/ShellIcons.h"

namespace {
constexpr int kBanner = 165;
constexpr int kAppIcon = 128;
constexpr int kWindowIcon = 155;
constexpr int kOkIcon = 162;
}  // namespace

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent) {
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);

  auto* banner = new QLabel(this);
  banner->setPixmap(AppPicture(kBanner));
  // The label takes the picture's size, so the pixmap has to be set first.
  banner->setFixedSize(banner->pixmap().size());

  product_ = new QLabel(this);
  product_->setObjectName("text1015");
  second_ = new QLabel(this);
  second_->setObjectName("text1037");

  auto* icon = new QLabel(this);
  // 32 by 32 is an upper bound: QIcon does not scale a smaller picture up.
  icon->setPixmap(AppIcon(kAppIcon).pixmap(32, 32));

  home_ = new CHyperLink(this);
  home_->setObjectName("link1005");
  mail_ = new CHyperLink(this);
  mail_->setObjectName("link1007");
  ok_ = new CButtonST(this);
  ok_->setObjectName("button1");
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
  // The stretch takes the spare width, which keeps the links at the left and OK at the right edge.
  bottom->addStretch(1);
  bottom->addWidget(ok_);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(6);
  layout->addWidget(banner, 0, Qt::AlignLeft | Qt::AlignTop);
  layout->addLayout(texts);
  layout->addLayout(bottom);
  // Since the layout dictates the window size, longer texts in another language widen the box
  // without any size set here.
  layout->setSizeConstraint(QLayout::SetFixedSize);

  home_->SetURL(ManualUrl());
  mail_->SetURL(ContactUrl());
  // The links get the address of lang_, which is still unloaded at this point and is filled below,
  // before the box can be shown.
  home_->ReportFailuresTo(this, &lang_);
  mail_->ReportFailuresTo(this, &lang_);
  ok_->SetIcon(kOkIcon);
  setWindowIcon(AppIcon(kWindowIcon));

  lang_.Load();
  setWindowTitle(lang_.Text(26601));
  product_->setText(lang_.Text(30801));
  second_->setText(lang_.Text(10801));
  home_->SetLinkText(lang_.Text(33601));
  mail_->SetLinkText(lang_.Text(26501));
  ok_->setText(lang_.Text(12001));
}

void CAboutDlg::ShowModal(QWidget* parent) {
  CAboutDlg box(parent);
  // Returns only after the box is closed; the result code is dropped, as there is nothing to
  // choose.
  box.exec();
}
