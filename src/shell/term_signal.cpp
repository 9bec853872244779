#include "shell/term_signal.hpp"

#include <QMetaObject>
#include <QObject>
#include <QPointer>

#include "platform/termination.hpp"

namespace velk::shell {

void on_termination_request(QObject* owner, std::function<void()> on_term) {
  QPointer<QObject> target(owner);
  // The platform calls on a thread of its own; the answer runs on the owner's (GUI) thread.
  platform::on_termination_request([target, on_term = std::move(on_term)] {
    if (QObject* o = target.data()) QMetaObject::invokeMethod(o, on_term, Qt::QueuedConnection);
  });
}

}  // namespace velk::shell
