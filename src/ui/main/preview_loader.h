#pragma once
// The preview decoded away from the window's thread: a click asks for a
// photo, and only the newest request is shown; requests overtaken before
// their decoding began are skipped.

#include <QImage>
#include <QObject>
#include <QSize>
#include <QString>
#include <QThreadPool>
#include <atomic>
#include <cstdint>
#include <memory>

namespace tavolen::ui {

class PreviewLoader : public QObject {
  Q_OBJECT
 public:
  explicit PreviewLoader(QObject* parent = nullptr);
  // Waits for a decoding under way.
  ~PreviewLoader() override;

  // Decodes `path` for a box of `box` pixels; `ready` follows unless a newer
  // request came meanwhile.
  void Request(const QString& path, QSize box);

  // Waits until every request has been decoded or skipped (tests).
  void WaitForDecoding();

 signals:
  // The newest request's picture, null when the file could not be decoded.
  void ready(const QImage& image);

 private:
  void Deliver(std::uint64_t serial, const QImage& image);

  QThreadPool pool_;
  std::shared_ptr<std::atomic<std::uint64_t>> newest_;
};

}  // namespace tavolen::ui
