/*
 * Makes a label act as a link for a left click, Enter or Space. Both input handlers end in Open(),
 * which announces the address, tries to open it and signals a failure; ReportFailuresTo turns that
 * signal into a message box. The opener is one function shared by the links, not a member.
 */
#include "widgets/HyperLink.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMouseEvent>

#include "widgets/FocusFrame.h"
#include "widgets/LanguageResources.h"
#include "widgets/MessageBoxes.h"
#include "widgets/TextIds.h"

namespace {

// Built on first use; while it is empty, Open() goes to QDesktopServices.
std::function<bool(const QUrl&)>& Opener() {
  static std::function<bool(const QUrl&)> opener;
  return opener;
}
}  // namespace

tovek::HyperLink::HyperLink(QWidget* parent) : QLabel(parent) {
  setCursor(Qt::PointingHandCursor);
  QFont underlined = font();
  underlined.setUnderline(true);
  setFont(underlined);
  QPalette pal = palette();
  pal.setColor(QPalette::WindowText, QColor(0, 0, 238));
  setPalette(pal);
  setFocusPolicy(Qt::TabFocus);
}

void tovek::HyperLink::SetURL(const QString& url) {
  url_ = QUrl(url);
  setToolTip(url);
}

void tovek::HyperLink::SetURL(const QUrl& url) {
  url_ = url;
  // A local file shows as a plain path, without the file: scheme.
  setToolTip(url.isLocalFile() ? url.toLocalFile() : url.toString());
}

void tovek::HyperLink::ReportFailuresTo(QWidget* owner, const LanguageResources* lang) {
  // With owner as context, the connection ends when owner is destroyed. lang is captured as a bare
  // pointer, so the record must live as long as the connection.
  connect(this, &tovek::HyperLink::OpenFailed, owner, [owner, lang](const QUrl& url) {
    const QString what = url.isLocalFile() ? url.toLocalFile() : url.toString();
    ShowMessageText(owner, *lang, lang->Text(tovek::kTextLinkOpenFailed).arg(what),
                    QMessageBox::Warning);
  });
}

void tovek::HyperLink::SetLinkText(const QString& text) { setText(text); }

void tovek::HyperLink::SetOpenerForTesting(std::function<bool(const QUrl&)> opener) {
  Opener() = std::move(opener);
}

void tovek::HyperLink::mouseReleaseEvent(QMouseEvent* event) {
  QLabel::mouseReleaseEvent(event);
  // Pressing on the link and releasing outside it opens nothing.
  if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint())) return;
  Open();
}

void tovek::HyperLink::paintEvent(QPaintEvent* event) {
  QLabel::paintEvent(event);
  PaintFocusFrame(this);
}

void tovek::HyperLink::keyPressEvent(QKeyEvent* event) {
  const int key = event->key();
  if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) {
    Open();
    return;
  }
  QLabel::keyPressEvent(event);
}

void tovek::HyperLink::Open() {
  // A link with no address stays silent: neither signal is emitted.
  if (url_.isEmpty()) return;
  emit Opened(url_);
  // The desktop's opener starts a helper and reports success even for a
  // file that is not there, so a local file is looked at first.
  bool opened = !url_.isLocalFile() || QFileInfo(url_.toLocalFile()).isFile();
  // Skipped for a missing local file, so opened stays false and OpenFailed follows.
  if (opened) opened = Opener() ? Opener()(url_) : QDesktopServices::openUrl(url_);
  if (!opened) emit OpenFailed(url_);
}
