#pragma once

// The settings page: importing servers, choosing the active subscription group, the
// active server, the domains that bypass the tunnel, and the configuration check. It
// edits the controller's settings in place and, after every change, calls
// onSettingsChanged (which saves them and rebuilds the window).

#include "ui/settings/settings_values.h"
#include "ui/window/shell_page.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QPointer>
#include <functional>
#include <optional>

struct AppSettings;
class DomainChip;
class ElidedLine;
class FlowLayout;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class SmallAction;
class SquareButton;
class SubscriptionGroupPicker;

class QuickSettingsPage : public ShellPage {
    Q_OBJECT
public:
    using SettingsChanged = std::function<QCoro::Task<>()>;

    // settings must outlive every import the page starts: an import goes on after the page
    // is gone, and finishes its changes and its save.
    QuickSettingsPage(AppSettings& settings, SettingsChanged onSettingsChanged,
                      std::function<void()> onCheckConfig, QWidget* parent = nullptr);
    ~QuickSettingsPage() override;

    void apply(const ShellInputs& inputs) override;
    QWidget* firstInput() const override;

    bool importing() const { return m_importing; }
    const std::optional<QString>& importError() const { return m_importError; }
    const std::optional<QString>& importSummary() const { return m_importSummary; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QCoro::Task<> import();
    QCoro::Task<> addDomain();
    void removeDomain(const QString& domain);
    void chooseGroup(const QString& id);

    // The page again from the settings it edits, at once (the window's own rebuild follows
    // the save).
    void rebuild();
    void applyValues(const SettingsValues& values);
    void rebuildChips(const QStringList& domains);
    void setImporting(bool importing);
    void setImportError(std::optional<QString> error);
    void setImportSummary(std::optional<QString> summary);
    // Empty hides the line.
    void setDomainError(const QString& error);
    // Saves without reporting a failure: the change stays in memory.
    void saveQuietly();

    AppSettings& m_settings;
    SettingsChanged m_onSettingsChanged;
    std::function<void()> m_onCheckConfig;

    bool m_importing = false;
    std::optional<QString> m_importError;
    std::optional<QString> m_importSummary;
    std::optional<SettingsValues> m_values;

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
};
