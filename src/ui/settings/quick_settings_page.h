#pragma once

// The settings page: importing servers, choosing the active subscription group, the
// active server, the domains that bypass the tunnel, the configuration check, and the
// client's switches as a desktop program. It shows
// the values it is given and hands every operation to its callbacks; the session
// controller does the work, saves, and hands the page its new values.

#include "ui/settings/settings_values.h"
#include "ui/window/shell_page.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <functional>
#include <optional>

class DomainChip;
class ElidedLine;
class FlowLayout;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QScrollArea;
class SettingSwitch;
class SmallAction;
class SquareButton;
class SubscriptionGroupPicker;

class QuickSettingsPage : public ShellPage {
    Q_OBJECT
public:
    struct Actions {
        // Imports the pasted text; true once its servers are saved. The import goes on
        // when the page is gone.
        std::function<QCoro::Task<bool>(QString text)> onImport;
        // Adds a domain as typed; why it was not added, or nothing.
        std::function<std::optional<QString>(const QString& typed)> onAddDomain;
        std::function<void(const QString& domain)> onRemoveDomain;
        std::function<void(const QString& groupId)> onSelectGroup;
        // Fetches the group's servers again; the import's lines say how it went.
        std::function<void(const QString& groupId)> onRefreshGroup;
        // Removes the group, once the user has confirmed it.
        std::function<void(const QString& groupId)> onRemoveGroup;
        std::function<void()> onCheckConfig;
        // The "Система" switches, each asked for the state the user chose.
        std::function<void(bool on)> onCloseToTray;
        std::function<void(bool on)> onLoginStart;
        std::function<void(bool on)> onConnectAtStart;
        std::function<void(bool on)> onRussianSitesDirect;
    };

    explicit QuickSettingsPage(Actions actions, QWidget* parent = nullptr);
    ~QuickSettingsPage() override;

    void apply(const ShellInputs& inputs) override;
    QWidget* firstInput() const override;
    // The window's message takes the bottom of the page, and the page ends above it.
    void setBottomCovered(int pixels) override;

    // What the page shows of the import, as it was last given.
    bool importing() const { return m_values && m_values->importing; }
    std::optional<QString> importError() const { return m_values ? m_values->importError : std::nullopt; }
    std::optional<QString> importSummary() const { return m_values ? m_values->importSummary : std::nullopt; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void import();
    void addDomain();
    // Asks whether the group is to go, over the page.
    void confirmRemoval(const QString& groupId);

    void applyValues(const SettingsValues& values);
    void rebuildChips(const QStringList& domains);
    // Empty hides the line.
    void setDomainError(const QString& error);

    Actions m_actions;
    std::optional<SettingsValues> m_values;

    QScrollArea* m_scroll;
    QWidget* m_pickerBlock;
    SubscriptionGroupPicker* m_picker;
    QPlainTextEdit* m_linkInput;
    QWidget* m_errorBlock;
    QLabel* m_errorLine;
    SmallAction* m_importAction;
    QWidget* m_summaryBlock;
    QLabel* m_summaryLine;
    QWidget* m_activeServerBlock;
    ElidedLine* m_activeServerLine;
    QLabel* m_domainCount;
    QLineEdit* m_domainInput;
    SquareButton* m_addDomainButton;
    QWidget* m_chipsBlock;
    FlowLayout* m_chipsLayout;
    QList<DomainChip*> m_chips;
    SmallAction* m_checkAction;
    QLabel* m_footer;
    QWidget* m_domainErrorBlock;
    QLabel* m_domainError;
    SettingSwitch* m_closeToTray;
    SettingSwitch* m_loginStart;
    SettingSwitch* m_connectAtStart;
    SettingSwitch* m_russianSitesDirect;
};
