#pragma once

#include "setup/SourceSetupComponents.h"

namespace velled {

class TextBlock;

// A selectable row with a radio mark, a title and a wrapping description, as the
// reading-mode and time-window pickers list their choices.
class ChoiceRow final : public SelectableCard {
    Q_OBJECT

public:
    ChoiceRow(const QString& title, const QString& description, bool selected, bool compact, QWidget* parent = nullptr);
    QString title() const;

private:
    TextBlock* m_title;
};

} // namespace velled
