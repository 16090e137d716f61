#pragma once

// Every text a label shows, in order, with its tool tip. A look at the label
// now and then misses a text that lasted only until the next event (two
// daemon reports handled in one pass of the event loop): this log looks
// before every event the application delivers, so each text that was left
// in place for the event loop is recorded, and only a text replaced within
// one handler (never drawn) is not.

#include <QCoreApplication>
#include <QEvent>
#include <QLabel>
#include <QObject>
#include <QPointer>
#include <QString>

#include <utility>
#include <vector>

class cShownLabelTexts : public QObject {
public:
    using Shown = std::pair<QString, QString>;   // text, tool tip

    explicit cShownLabelTexts(QLabel* label) : object_(label) {
        look();
        QCoreApplication::instance()->installEventFilter(this);
    }
    ~cShownLabelTexts() override { QCoreApplication::instance()->removeEventFilter(this); }
    cShownLabelTexts(const cShownLabelTexts&) = delete;
    cShownLabelTexts& operator=(const cShownLabelTexts&) = delete;

    // What the label has shown so far, the text it shows now last; a text
    // shown twice in a row counts once.
    const std::vector<Shown>& shown() {
        look();
        return shown_;
    }

    bool eventFilter(QObject*, QEvent*) override {
        look();
        return false;
    }

private:
    void look() {
        // A label being destroyed is no label any more while its widget part
        // still sends events: asked through its meta-object, never assumed.
        const auto* label = qobject_cast<const QLabel*>(object_.data());
        if (!label) return;
        Shown now{label->text(), label->toolTip()};
        if (shown_.empty() || shown_.back() != now) shown_.push_back(std::move(now));
    }

    QPointer<QObject> object_;
    std::vector<Shown> shown_;
};
