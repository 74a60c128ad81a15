#pragma once
// What the picture-taking programs share: letting a window settle, then saving its picture.

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QWidget>
#include <cstdio>
#include <filesystem>

namespace pgh::shots {

// Lets events run for ms milliseconds (pages load, layouts settle).
inline void Settle(int ms) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms) QApplication::processEvents(QEventLoop::AllEvents, 10);
}

// Saves the widget's picture as File (PNG) after SettleMs, and prints the file name.
inline void Save(QWidget& W, const std::filesystem::path& File, int SettleMs) {
    Settle(SettleMs);
    W.grab().save(QString::fromStdString(File.string()));
    std::printf("%s\n", File.c_str());
}

}  // namespace pgh::shots
