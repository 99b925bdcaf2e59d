#include "frontend/qt/remote_image_loader.h"

#include <QThread>
#include <exception>
#include <memory>

#include "platform/net/http_request.h"

namespace frontend::qt {

RemoteImageLoader::RemoteImageLoader(QObject* parent, Fetch fetch)
    : QObject(parent), m_fetch(std::move(fetch)) {}

bool RemoteImageLoader::IsRemote(const QUrl& url) {
  const QString scheme = url.scheme().toLower();
  return scheme == QStringLiteral("http") || scheme == QStringLiteral("https");
}

std::optional<QImage> RemoteImageLoader::Image(const QUrl& url) {
  if (const auto found = m_images.constFind(url); found != m_images.constEnd()) return *found;
  if (m_asked.contains(url)) return std::nullopt;
  m_asked.insert(url);
  // The thread keeps what it fetched in a cell of its own; the answer comes back as a
  // queued call on this object, which Qt drops if the view is gone by then.
  auto body = std::make_shared<std::optional<std::string>>();
  QThread* thread =
      QThread::create([fetch = m_fetch, target = url.toString().toStdString(), body] {
        *body = fetch(target);
      });
  connect(thread, &QThread::finished, this, [this, url, body] { Arrived(url, *body); });
  connect(thread, &QThread::finished, thread, &QObject::deleteLater);
  thread->start();
  return std::nullopt;
}

void RemoteImageLoader::Arrived(const QUrl& url, const std::optional<std::string>& body) {
  if (!body) return;
  QImage image;
  if (!image.loadFromData(reinterpret_cast<const uchar*>(body->data()),
                          static_cast<int>(body->size()))) {
    return;
  }
  m_images.insert(url, image);
  if (OnArrived) OnArrived(url);
}

std::optional<std::string> RemoteImageLoader::HttpFetch(const std::string& url) {
  try {
    platform::net::HttpRequest request;
    request.Open("GET", url);
    request.Send();
    if (request.Status() != 200) return std::nullopt;
    return request.TakeResponseText();
  } catch (const std::exception&) {
    // A refused address, a dead server or a reply over the limit: the picture stays out.
    return std::nullopt;
  }
}

}  // namespace frontend::qt
