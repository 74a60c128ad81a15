/*
 * Turns Qt WebEngine's callback-based script calls into blocking calls, and builds JavaScript
 * string literals. RunPageScript shares its state with the callback through a shared pointer, so
 * an answer that arrives after the wait has ended still has somewhere to write.
 */
#include "runtime/browser/page_script.h"

#include <QEventLoop>
#include <QJsonDocument>
#include <QJsonValue>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <memory>

namespace pgh {

QVariant RunPageScript(QWebEnginePage* Page, const QString& Script, int TimeoutMs) {
    if (!Page) return {};
    // The answer may arrive after this call gave up waiting: it then writes into the shared
    // state only, never into this frame.
    struct State {
        bool done = false;
        QVariant result;
        QEventLoop* loop = nullptr;
    };
    auto state = std::make_shared<State>();
    Page->runJavaScript(Script, QWebEngineScript::ApplicationWorld,
                        [state](const QVariant& result) {
                            state->done = true;
                            state->result = result;
                            if (state->loop) state->loop->quit();
                        });
    // If the answer has already arrived, no loop is started; otherwise the loop runs until the
    // callback quits it or the timer fires after TimeoutMs.
    if (!state->done) {
        QEventLoop loop;
        state->loop = &loop;
        QTimer::singleShot(TimeoutMs, &loop, &QEventLoop::quit);
        loop.exec(QEventLoop::ExcludeUserInputEvents);
        // Cleared before the local loop goes out of scope, so a late callback never calls quit on
        // a destroyed loop.
        state->loop = nullptr;
    }
    return state->result;
}

QString ScriptString(const QString& Text) {
    // JSON escaping of a one-element array supplies the quoting: Text a"b gives ["a\"b"], and
    // dropping the first and last bytes leaves "a\"b".
    const QByteArray json =
        QJsonDocument::fromVariant(QVariantList{Text}).toJson(QJsonDocument::Compact);  // ["..."]
    return QString::fromUtf8(json.mid(1, json.size() - 2));
}

}  // namespace pgh
