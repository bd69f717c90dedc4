#pragma once
// Answers the scheduling wizard until it stops or ends: the name prompt taken
// as proposed, the start set to 03:00, and each page's Next pressed.
#include <QApplication>
#include <QInputDialog>
#include <QPushButton>
#include <QTimeEdit>
#include <QTimer>

namespace corvasta::testing {

class TScheduleWizardAnswer {
public:
    TScheduleWizardAnswer()
    {
        timer_.setInterval(10);
        QObject::connect(&timer_, &QTimer::timeout, [] {
            QWidget* m = QApplication::activeModalWidget();
            if (auto* input = qobject_cast<QInputDialog*>(m)) return input->accept();
            if (!m || m->objectName() != QLatin1String("TaskScheduleDialog")) return;
            if (auto* time = m->findChild<QTimeEdit*>(QStringLiteral("tpTime"))) time->setTime(QTime(3, 0));
            m->findChild<QPushButton*>(QStringLiteral("btNext"))->click();
        });
        timer_.start();
    }
    void Stop() { timer_.stop(); }

private:
    QTimer timer_;
};

}  // namespace corvasta::testing
