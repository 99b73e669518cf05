#pragma once

#include <QElapsedTimer>
#include <QObject>

#include <memory>

class QQmlApplicationEngine;
class QQuickWindow;
class SortingProvider;

// The real window of the app, loaded offscreen: the QML module "Varnel" with
// its home screen and the SortingProvider the screen creates for itself. It
// counts the frames it draws, so a run can tell that the screen kept redrawing.
// Nothing it does reaches the user's settings or opens a dialog.
class BenchWindow : public QObject
{
    Q_OBJECT

public:
    // Before the application object exists: the offscreen platform and the
    // software renderer unless the environment asks for others.
    static void prepareEnvironment();
    // Once the application object exists: style, fonts, settings store and
    // folder picker as the bench needs them.
    static void configureApplication();

    // `clock` times the frames.
    explicit BenchWindow(const QElapsedTimer &clock);
    ~BenchWindow() override;

    // The screen's own state holder.
    SortingProvider &provider() const { return *m_provider; }
    qint64 framesDrawn() const { return m_frames; }
    // When the last frame was drawn, on the clock given; -1 before the first.
    qint64 lastFrameNs() const { return m_lastFrameNs; }

private:
    std::unique_ptr<QQmlApplicationEngine> m_engine;
    QQuickWindow *m_window = nullptr;
    SortingProvider *m_provider = nullptr;
    const QElapsedTimer &m_clock;
    qint64 m_frames = 0;
    qint64 m_lastFrameNs = -1;
};
