#pragma once
// Two controls of the program's own: a combo box whose items carry check
// marks (weekdays, weeks of the month, days of the month), and a group box
// whose caption is a check box that enables the controls inside it.
#include <QComboBox>
#include <QGroupBox>
#include <QList>

#include <bitset>
#include <cstdint>

class QStandardItemModel;

namespace corvasta {

// Items are "Long name|Short name" (or one text for both). The closed box
// shows the short names of the ticked items (or a fixed Caption), its tool
// tip HintPrefix and their long names. The list stays open while items are
// ticked with the mouse or the space bar; with nothing ticked, DefaultIndex
// is ticked again when the list closes.
class TCheckComboBox : public QComboBox {
    Q_OBJECT
public:
    using TSelected = std::bitset<256>;

    explicit TCheckComboBox(QWidget* parent = nullptr);

    // The list is found anew whenever it opens; kept for the callers.
    void Init() {}

    void SetChecked(int nIndex, bool checked);
    int AddChecked(const QString& value, bool checked);
    bool IsChecked(int nIndex) const;
    void CheckAll(bool checked);
    QString GetLongString(int AIndex) const;
    // Recalculates when needed, which may tick the default item.
    int CheckedCount();

    uint32_t Selected() const;
    void SetSelected(uint32_t Value);
    TSelected SelectedIndexes() const;
    void SetSelectedIndexes(const TSelected& Value);

    QString Caption() const { return caption_; }
    void SetCaption(const QString& Value);
    QString HintPrefix() const { return hintPrefix_; }
    void SetHintPrefix(const QString& Value);
    int DefaultIndex() const { return defaultIndex_; }
    void SetDefaultIndex(int Value);

    // The text the closed box shows.
    QString DisplayText();

    void hidePopup() override;
    // Wide enough for the text of every item ticked (or the caption):
    // a combo box measures only its items' texts, and the closed box shows
    // the ticked ones side by side.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    // One item was ticked or unticked through SetChecked (also by the user).
    void CheckClick();
    // The list closed after a choice.
    void CloseUp();

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QStandardItemModel* Items() const;
    QList<bool> States() const;
    void SetStates(const QList<bool>& states);
    void Changed();
    void CalcText();
    QSize FitWidestText(QSize hint) const;
    void Toggle(int index);

    QString caption_;
    QString hintPrefix_;
    QString display_;
    int defaultIndex_ = -1;
    int checkedCount_ = 0;
    bool calcText_ = true;
};

// Ticking the caption enables the controls inside the box, unticking
// disables them, whether done by the user, by code or at loading.
class TCheckGroupBox : public QGroupBox {
    Q_OBJECT
public:
    explicit TCheckGroupBox(QWidget* parent = nullptr);

    QString Caption() const { return title(); }
    void SetCaption(const QString& Value) { setTitle(Value); }
    bool Checked() const { return isChecked(); }
    void SetChecked(bool Value) { setChecked(Value); }

signals:
    // After a click on the caption's check box.
    void CheckClick();
};

}  // namespace corvasta
