#pragma once

#include "ui/SwitchButton.h"

#include <QAbstractButton>
#include <QPointer>
#include <QWidget>

#include <functional>

class QBoxLayout;
class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace velled {

class TextLine;

// A two-way link to a flag held elsewhere: how to read it and how to write it.
struct SettingsBinding {
    std::function<bool()> get;
    std::function<void(bool)> set;
};

// The frame of every settings pane: a large title, an optional paragraph, a faint
// divider, and the content below, in a scroll view of its own or filling the rest.
class SettingsSectionScaffold final : public QWidget {
    Q_OBJECT

public:
    SettingsSectionScaffold(const QString& title, const QString& description, bool usesInternalScroll,
                            QWidget* parent = nullptr);

    // Places the content below the divider; the scaffold takes it over.
    void setContent(QWidget* content);
    QWidget* content() const { return m_content; }
    QString title() const;
    // Empty when the pane has no paragraph (then nothing is shown for it).
    QString description() const;
    bool usesInternalScroll() const { return m_scroll != nullptr; }
    QScrollArea* scrollArea() const { return m_scroll; }

private:
    QVBoxLayout* m_column = nullptr;
    TextLine* m_title = nullptr;
    TextLine* m_description = nullptr;
    QScrollArea* m_scroll = nullptr;
    QPointer<QWidget> m_content;
};

// A boolean setting: a medium label, a wrapping explanation under it, and a switch at
// the trailing edge aligned with the label's top. Changing the switch writes the new
// value through the binding first, then reports it to onToggle.
class SettingsToggleRow final : public QWidget {
    Q_OBJECT

public:
    SettingsToggleRow(const QString& label, const QString& description, SettingsBinding isOn,
                      std::function<void(bool)> onToggle, QWidget* parent = nullptr);

    SwitchButton* toggle() const { return m_switch; }
    QString label() const;
    QString description() const;
    bool isOn() const;
    // Shows the bound value again (after the value changed elsewhere).
    void refresh();
    // Draws the whole row at this opacity (the disabled variant).
    void setRowOpacity(double opacity);

private:
    SettingsBinding m_isOn;
    std::function<void(bool)> m_onToggle;
    TextLine* m_label = nullptr;
    TextLine* m_description = nullptr;
    SwitchButton* m_switch = nullptr;
};

// A 14-point ring, with a 7-point dot in its centre when filled.
class SettingsRadioCircle final : public QWidget {
    Q_OBJECT

public:
    explicit SettingsRadioCircle(bool filled, QWidget* parent = nullptr);
    bool isFilled() const { return m_filled; }
    void setFilled(bool filled);
    QSize sizeHint() const override { return {14, 14}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_filled;
};

namespace settings_ui {

// Fills a pane with a scrolling scaffold and returns the column of its content.
QVBoxLayout* scaffoldPane(QWidget* pane, const QString& title, const QString& description, int spacing);

// The thin separator between groups of a pane, at an opacity, with room above and below.
QWidget* divider(double opacity, int padding, QWidget* parent);
// The small upper-case header over a group ("PILL POSITION").
QWidget* sectionHeader(const QString& title, QWidget* parent);
// A small bordered button (the platform's bordered style at small size).
QAbstractButton* smallBorderedButton(const QString& text, QWidget* parent);
// What an open Sources card looks like where it is empty: the window under the card's
// faint fill. New content fades in from it.
QColor openCardBackdrop(const QPalette& palette);

} // namespace settings_ui

} // namespace velled
