#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QLocalServer;
class QLocalSocket;

namespace qk {

// The link handed to the program on its command line: the first argument
// after the program's name that is a password-reset link or a "qk" link.
std::optional<QString> linkFromArguments(const QStringList& arguments);

// Carries a later start of the program, with its link, over to the one
// already running for the same user, over a local socket only that user can
// reach. One hand-over per connection: the link in UTF-8 (or nothing) ended
// by a line feed, answered by "ok" and a line feed once the running instance
// took it.
class InstanceChannel : public QObject {
  Q_OBJECT

 public:
  enum class Forward {
    forwarded,   // the running instance took the hand-over
    noInstance,  // nothing listens: this start is the running instance
    failed,      // an instance of this user answered the connection but not the hand-over
    foreign,     // the socket belongs to another user: nothing was sent
  };
  // Longest link accepted, in bytes of UTF-8.
  static constexpr qsizetype kMaxLinkBytes = 8192;

  explicit InstanceChannel(QString serverName = defaultServerName(), QObject* parent = nullptr);
  ~InstanceChannel() override;

  // A socket path of this user: in the user's runtime folder when there is
  // one, else in the temporary folder under the user id.
  static QString defaultServerName();
  const QString& serverName() const { return _name; }

  // Starts taking links of later starts. Call only after forward() answered
  // noInstance: a socket file left by a crashed run is replaced.
  bool listen();
  bool isListening() const;

  // Hands this start over to the running instance, with `link` when there
  // is one (empty: none); `done` runs once, never inside this call.
  void forward(const QString& link, std::function<void(Forward)> done, int timeoutMs = 3000);

 signals:
  // A later start handed over: its link, or empty when it brought none.
  void handedOver(const QString& link);

 private:
  void accept();
  void readFrom(QLocalSocket* socket);

  QString _name;
  QPointer<QLocalServer> _server;
};

}  // namespace qk
