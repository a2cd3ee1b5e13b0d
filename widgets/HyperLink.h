// A label that looks like a link and opens its address (web page or
// mailto:) with the desktop's handler when clicked.
#ifndef TOVEK_WIDGETS_HYPER_LINK_H_
#define TOVEK_WIDGETS_HYPER_LINK_H_

#include <QLabel>
#include <QUrl>

#include <functional>

class CHyperLink : public QLabel {
  Q_OBJECT

 public:
  explicit CHyperLink(QWidget* parent = nullptr);

  void SetURL(const QString& url);
  QString URL() const { return url_.toString(); }
  // Sets the shown text (the address stays).
  void SetLinkText(const QString& text);

  // Replaces QDesktopServices::openUrl for every link (tests: no browser).
  // An empty function restores it.
  static void SetOpenerForTesting(std::function<bool(const QUrl&)> opener);

 signals:
  // Emitted on every click with the address being opened.
  void Opened(const QUrl& url);

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override;
  // Enter or Space on a focused link opens it too.
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void Open();

  QUrl url_;
};

#endif  // TOVEK_WIDGETS_HYPER_LINK_H_
