#pragma once
// The program's icon in the notification area: its menu (show the control
// panel, end the program), the balloons of runs and the icon's animation
// while a run works. Without a notification area (isSystemTrayAvailable
// false) nothing is shown and Available() says so.
#include <QIcon>
#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>
#include <memory>

class QAction;
class QMenu;
class QSystemTrayIcon;

namespace corvasta {

class TMainTray : public QObject {
public:
    struct TActions {
        std::function<void()> ShowWindow;
        std::function<void()> EndProgram;
        // The task files the menu offers and the start of one of them.
        std::function<QStringList()> TaskFiles;
        std::function<void(const QString& file)> StartTask;
        // A click of the left button; empty: ShowWindow.
        std::function<void()> Clicked;
    };
    explicit TMainTray(TActions actions, QObject* parent = nullptr);
    ~TMainTray() override;

    static bool Available();
    bool Shown() const;
    void Show(const QString& tip);
    void Hide();
    // A balloon, when notifications are wanted and the title is not empty.
    void ShowInfo(const QString& title, const QString& text);
    // The icon moves while a run works; Stop shows the still icon again.
    void StartAnimation(const QString& tip);
    void StopAnimation();
    int Frame() const { return frame_; }
    bool Animating() const { return animation_.isActive(); }

private:
    void Retranslate();
    void FillTasks();
    bool eventFilter(QObject* watched, QEvent* event) override;

    TActions actions_;
    std::unique_ptr<QSystemTrayIcon> icon_;
    std::unique_ptr<QMenu> menu_;
    QMenu* tasks_ = nullptr;
    QAction* show_ = nullptr;
    QAction* end_ = nullptr;
    QIcon still_;
    QTimer animation_;
    int frame_ = 0;
};

// The still icon and the six frames of the animation, drawn from the
// style's drive icon with a turning mark.
QIcon TrayIcon(int frame = -1);

}  // namespace corvasta
