// A label that looks like a link and opens its address (a local file, a web
// page or mailto:) with the desktop's handler when clicked.  A local file
// that is missing, or an address the desktop cannot open, is reported with
// OpenFailed so the owning window can tell the user.
#ifndef TOVEK_WIDGETS_HYPER_LINK_H_
#define TOVEK_WIDGETS_HYPER_LINK_H_

#include <QLabel>
#include <QUrl>

#include <functional>

class LanguageResources;

namespace tovek {

class HyperLink : public QLabel {
  Q_OBJECT

 public:
  explicit HyperLink(QWidget* parent = nullptr);

  void SetURL(const QString& url);
  void SetURL(const QUrl& url);
  QString URL() const { return url_.toString(); }
  // Sets the shown text (the address stays).
  void SetLinkText(const QString& text);

  // Tells a failed open (OpenFailed) in a message box over owner, with
  // owner's language record: text kTextLinkOpenFailed with the file or address.
  void ReportFailuresTo(QWidget* owner, const LanguageResources* lang);

  // Replaces QDesktopServices::openUrl for every link (tests: no browser).
  // An empty function restores it.
  static void SetOpenerForTesting(std::function<bool(const QUrl&)> opener);

 signals:
  // Emitted on every click with the address being opened.
  void Opened(const QUrl& url);
  // The address could not be opened.
  void OpenFailed(const QUrl& url);

 protected:
  // The link shows the keyboard focus with a frame.
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  // Enter or Space on a focused link opens it too.
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void Open();

  QUrl url_;
};

}  // namespace tovek

#endif  // TOVEK_WIDGETS_HYPER_LINK_H_
