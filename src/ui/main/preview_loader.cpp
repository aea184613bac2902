#include "ui/main/preview_loader.h"

#include "platform/qt/jpeg_preview.h"

namespace tavolen::ui {

PreviewLoader::PreviewLoader(QObject* parent)
    : QObject(parent), newest_(std::make_shared<std::atomic<std::uint64_t>>(0)) {
  // One photo at a time: a newer click skips what is still waiting.
  pool_.setMaxThreadCount(1);
}

PreviewLoader::~PreviewLoader() {
  newest_->fetch_add(1);
  pool_.waitForDone();
}

void PreviewLoader::Request(const QString& path, QSize box) {
  const std::uint64_t serial = newest_->fetch_add(1) + 1;
  pool_.start([this, newest = newest_, serial, path, box] {
    if (newest->load() != serial) return;
    const QImage image = platform::DecodeJpegPreview(path, box);
    if (newest->load() != serial) return;
    // Posted while this object lives: its destructor waits for the pool.
    QMetaObject::invokeMethod(this, [this, serial, image] { Deliver(serial, image); }, Qt::QueuedConnection);
  });
}

void PreviewLoader::WaitForDecoding() { pool_.waitForDone(); }

void PreviewLoader::Deliver(std::uint64_t serial, const QImage& image) {
  if (newest_->load() == serial) emit ready(image);
}

}  // namespace tavolen::ui
