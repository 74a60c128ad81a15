#pragma once
// Synchronous access to a web page's document for the views that implement the suite's
// synchronous interfaces over Qt WebEngine, whose script calls answer later through the event
// loop. Thread: the user-interface thread.

#include <QString>
#include <QVariant>

class QWebEnginePage;

namespace pgh {

// How long a view waits for a script's answer before it treats the document as unreadable.
inline constexpr int kPageScriptTimeoutMs = 5000;

// Runs Script in the page's own world (the document's DOM, apart from the page's scripts) and
// lets events run until its result arrives or TimeoutMs passed. The result converted to a
// QVariant, or an invalid QVariant on a time-out, with no page or when the script returned
// undefined.
QVariant RunPageScript(QWebEnginePage* Page, const QString& Script,
                       int TimeoutMs = kPageScriptTimeoutMs);

// Script text for a string literal holding Text.
QString ScriptString(const QString& Text);

}  // namespace pgh
