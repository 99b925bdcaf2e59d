#pragma once
#include <QHash>
#include <QImage>
#include <QObject>
#include <QSet>
#include <QUrl>
#include <functional>
#include <optional>
#include <string>

#include "platform/core/export.h"

namespace frontend::qt {

// Pictures an HTML view shows from the web (http and https), fetched off the user's
// thread so that a slow server never freezes the window. The first ask starts the fetch
// and gets nothing; when the picture has come, OnArrived runs on the view's thread and
// the next ask gets it. A picture that could not be had is asked for once only.
class FINORA_API RemoteImageLoader : public QObject {
 public:
  // Fetches the body of a URL; nothing when there is none to have.
  using Fetch = std::function<std::optional<std::string>(const std::string& url)>;

  explicit RemoteImageLoader(QObject* parent = nullptr, Fetch fetch = HttpFetch);

  static bool IsRemote(const QUrl& url);
  // The picture when it has come; otherwise starts fetching it and gives nothing.
  std::optional<QImage> Image(const QUrl& url);

  std::function<void(const QUrl& url)> OnArrived;

  // A GET with the platform's HTTP request: its certificate checks, redirect rules,
  // time-outs and reply limit. A status other than 200 gives nothing.
  static std::optional<std::string> HttpFetch(const std::string& url);

 private:
  void Arrived(const QUrl& url, const std::optional<std::string>& body);

  Fetch m_fetch;
  QHash<QUrl, QImage> m_images;
  QSet<QUrl> m_asked;
};

}  // namespace frontend::qt
