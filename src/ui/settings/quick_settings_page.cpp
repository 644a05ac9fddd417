/*
 * Builds the quick settings page as one scrolling column of blocks and keeps it in step with the
 * values pushed into it. Every request from the page goes out through an Actions callback, which
 * is checked for being set before it is called. What the page shows comes in through apply() and
 * applyValues(), which compare against the last values and touch only the parts that changed.
 * Optional blocks stay hidden until their values fill them, and their spacing is hidden with them.
 * An import runs as a coroutine task, and its result decides whether the link field is cleared.
 * Removing a group goes through a GroupRemovalConfirmation first.
 */
#include "ui/settings/quick_settings_page.h"

#include "ui/fonts.h"
#include "ui/icons.h"
#include "ui/settings/domain_chip.h"
#include "ui/settings/flow_layout.h"
#include "ui/settings/group_removal_confirmation.h"
#include "ui/settings/setting_switch.h"
#include "ui/settings/small_action.h"
#include "ui/settings/square_button.h"
#include "ui/settings/subscription_group_picker.h"
#include "ui/theme.h"
#include "ui/widgets/elided_line.h"
#include "ui/widgets/hairline.h"
#include "ui/widgets/input_frame.h"
#include "ui/widgets/labels.h"
#include "ui/widgets/scroll_style.h"

#include <QCoro/QCoroTask>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace {

// A block of the column that takes its spacing below it along when it is hidden.
QWidget* block(QWidget* content, int spaceAfter, QWidget* parent, int spaceBefore = 0)
{
    // The spacing lives in the wrapper's margins rather than in the column layout, whose spacing
    // is 0, so hiding the wrapper closes the gap as well.
    auto* wrapper = new QWidget(parent);
    auto* layout = new QVBoxLayout(wrapper);
    layout->setContentsMargins(0, spaceBefore, 0, spaceAfter);
    layout->setSpacing(0);
    layout->addWidget(content);
    return wrapper;
}

QWidget* leftAligned(QWidget* content, QWidget* parent)
{
    // The stretch after the content keeps it at its own width on the left, instead of spread
    // across the column.
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(content);
    layout->addStretch(1);
    return row;
}

} // namespace

QuickSettingsPage::QuickSettingsPage(Actions actions, QWidget* parent)
    : ShellPage(parent)
    , m_actions(std::move(actions))
{
    setObjectName(QStringLiteral("quick-settings-page"));

    auto* scroll = new QScrollArea(this);
    m_scroll = scroll;
    scroll->setObjectName(QStringLiteral("settings-scroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    // The content follows the viewport's width and never scrolls sideways, so wrapped labels and
    // chip rows reflow to fit the column.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Tab moves between the page's controls (the area scrolls to the one reached), never to
    // the scroll area itself.
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->setStyleSheet(ScrollStyle::thinScrollBar());
    scroll->viewport()->setAutoFillBackground(false);
    auto* content = new QWidget;
    scroll->setWidget(content);
    // The shell paints the page background; setWidget() would fill it again.
    content->setAutoFillBackground(false);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(scroll);

    auto* row = new QHBoxLayout(content);
    row->setContentsMargins(Theme::kSettingsPage.sideMargin, Theme::kSettingsPage.topMargin,
                            Theme::kSettingsPage.sideMargin, Theme::kSettingsPage.bottomMargin);
    auto* column = new QWidget(content);
    column->setMaximumWidth(Theme::kSettingsPage.columnWidth);
    column->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    row->addStretch(1);
    // The column takes nearly all extra width (stretch 1000 against 1 and 1) until it reaches
    // columnWidth. After that, the two outer stretches share what is left equally, which keeps the
    // column centred.
    row->addWidget(column, 1000);
    row->addStretch(1);

    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // 1-3: what the page is for.
    layout->addWidget(
        block(Labels::make(QStringLiteral("ПОДКЛЮЧЕНИЕ"), Labels::caption(11), Theme::kCaption, column), 7,
              column));
    QFont titleFont = Fonts::text(26, QFont::DemiBold);
    titleFont.setLetterSpacing(QFont::AbsoluteSpacing, -0.3);
    layout->addWidget(
        block(Labels::make(QStringLiteral("Узлы подписки."), titleFont, Theme::kText, column), 8, column));
    QLabel* description =
        Labels::make(QStringLiteral("HTTPS-подписки Kwoz/Yuxo или VLESS. Поддерживаемые узлы "
                                    "сохраняются все; авто-выбор проверяет задержку при подключении."),
                     Fonts::text(13), Theme::kSecondaryText, column);
    description->setWordWrap(true);
    layout->addWidget(block(description, 22, column));

    // 4: the subscription group picker, only while there are groups.
    m_picker = new SubscriptionGroupPicker({.onSelected =
                                                [this](const QString& id) {
                                                    if (m_actions.onSelectGroup)
                                                        m_actions.onSelectGroup(id);
                                                },
                                            .onRefresh =
                                                [this](const QString& id) {
                                                    if (m_actions.onRefreshGroup)
                                                        m_actions.onRefreshGroup(id);
                                                },
                                            .onRemove = [this](const QString& id) { confirmRemoval(id); }},
                                           column);
    // A remove request from the picker goes to confirmRemoval(), which asks before onRemoveGroup
    // is called. The block stays hidden until applyValues() sees at least one group.
    m_pickerBlock = block(m_picker, 14, column);
    m_pickerBlock->setVisible(false);
    layout->addWidget(m_pickerBlock);

    // 5: the link, address or pasted body. Enter imports, as the import action does;
    // Shift+Enter is a line break, for typing a list of links by hand.
    m_linkInput = new QPlainTextEdit(column);
    m_linkInput->setObjectName(QStringLiteral("link-input"));
    m_linkInput->setAccessibleName(QStringLiteral("https://…/sub   или   vless://…"));
    m_linkInput->setFont(Fonts::mono(13));
    // Tab leaves the editor instead of typing a tab character.
    m_linkInput->setTabChangesFocus(true);
    m_linkInput->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    m_linkInput->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Enter is caught in eventFilter() before the editor itself sees it.
    m_linkInput->installEventFilter(this);
    InputFrame* linkFrame = inputDecoration(m_linkInput, QStringLiteral("https://…/sub   или   vless://…"));
    // The height is fixed at two lines of the field's font plus 2 pixels; for example, a line
    // spacing of 17 gives 36 pixels.
    const int twoLines = 2 * QFontMetrics(m_linkInput->font()).lineSpacing() + 2;
    m_linkInput->setFixedHeight(twoLines);
    layout->addWidget(block(linkFrame, 10, column));

    // 6: the failure of the last import.
    m_errorLine = Labels::make({}, Fonts::text(12.5), Theme::kImportError, column);
    m_errorLine->setObjectName(QStringLiteral("import-error"));
    m_errorLine->setWordWrap(true);
    // Made selectable so that the failure text can be copied.
    m_errorLine->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_errorBlock = block(m_errorLine, 10, column);
    m_errorBlock->setVisible(false);
    layout->addWidget(m_errorBlock);

    // 7: the import action.
    m_importAction = new SmallAction(
        QStringLiteral("ИМПОРТИРОВАТЬ"), Icons::kArrowDownward, QColor::fromRgba(Theme::kPrimary),
        [this] { import(); }, column);
    m_importAction->setObjectName(QStringLiteral("import-action"));
    layout->addWidget(block(leftAligned(m_importAction, column), 10, column));

    // 8: what the last import added.
    m_summaryLine = Labels::make({}, Fonts::text(12.5), Theme::kSecondaryText, column);
    m_summaryLine->setObjectName(QStringLiteral("import-summary"));
    m_summaryLine->setWordWrap(true);
    m_summaryBlock = block(m_summaryLine, 8, column);
    m_summaryBlock->setVisible(false);
    layout->addWidget(m_summaryBlock);

    // 9: the active server.
    m_activeServerLine =
        new ElidedLine(Fonts::mono(12.5), QColor::fromRgba(Theme::kText), Icons::kCheckCircle, column);
    m_activeServerLine->setObjectName(QStringLiteral("active-server-line"));
    // 4 pixels above and nothing below; the divider block that follows adds its own 22 pixels
    // above it.
    m_activeServerBlock = block(m_activeServerLine, 0, column, 4);
    m_activeServerBlock->setVisible(false);
    layout->addWidget(m_activeServerBlock);

    // 10: the divider.
    auto* divider = new Hairline(Theme::kSettingsDivider, column);
    layout->addWidget(block(divider, 20, column, 22));

    // 11: the direct domains and how many there are.
    auto* heading = new QWidget(column);
    auto* headingRow = new QHBoxLayout(heading);
    headingRow->setContentsMargins(0, 0, 0, 0);
    headingRow->addWidget(Labels::make(QStringLiteral("Домены напрямую"), Fonts::text(15, QFont::DemiBold),
                                       Theme::kText, heading));
    headingRow->addStretch(1);
    // Tabular figures give every digit the same width, so changing the count, say from 10 to 11,
    // keeps the text the same width.
    m_domainCount =
        Labels::make(QStringLiteral("0"), Fonts::withTabularFigures(Fonts::text(13, QFont::DemiBold)),
                     Theme::kCaption, heading);
    m_domainCount->setObjectName(QStringLiteral("domain-count"));
    headingRow->addWidget(m_domainCount);
    layout->addWidget(block(heading, 10, column));

    // 12: the domain to add, and the add button; Enter adds too.
    auto* domainRow = new QWidget(column);
    auto* domainLayout = new QHBoxLayout(domainRow);
    domainLayout->setContentsMargins(0, 0, 0, 0);
    domainLayout->setSpacing(8);
    m_domainInput = new QLineEdit(domainRow);
    m_domainInput->setObjectName(QStringLiteral("domain-input"));
    m_domainInput->setAccessibleName(QStringLiteral("Домены напрямую"));
    m_domainInput->setFont(Fonts::mono(13));
    // Pressing Enter in the field and clicking the add button both lead to addDomain().
    connect(m_domainInput, &QLineEdit::returnPressed, this, [this] { addDomain(); });
    domainLayout->addWidget(inputDecoration(m_domainInput, QStringLiteral("example.com")), 1);
    m_addDomainButton = new SquareButton(
        Icons::kAdd, QColor::fromRgba(Theme::kPrimary), QStringLiteral("Добавить домен"),
        [this] { addDomain(); }, domainRow);
    m_addDomainButton->setObjectName(QStringLiteral("add-domain-button"));
    domainLayout->addWidget(m_addDomainButton);
    layout->addWidget(block(domainRow, 12, column));

    // Why the typed domain was not added; it goes as soon as the text changes.
    m_domainError = Labels::make({}, Fonts::text(12.5), Theme::kImportError, column);
    m_domainError->setObjectName(QStringLiteral("domain-error"));
    m_domainError->setWordWrap(true);
    m_domainErrorBlock = block(m_domainError, 10, column);
    m_domainErrorBlock->setVisible(false);
    layout->addWidget(m_domainErrorBlock);
    // textEdited fires only for the user's own typing, not for clear() after a successful add, so
    // only a real edit removes an error that is shown.
    connect(m_domainInput, &QLineEdit::textEdited, this, [this] { setDomainError({}); });

    // 13: one chip per domain, flowing in rows.
    auto* chips = new QWidget(column);
    chips->setObjectName(QStringLiteral("domain-chips"));
    // The chips wrap into as many rows as the column's width needs. rebuildChips() refills this
    // layout.
    m_chipsLayout = new FlowLayout(Theme::kChip.spacing, Theme::kChip.spacing, chips);
    m_chipsBlock = block(chips, 4, column);
    m_chipsBlock->setVisible(false);
    layout->addWidget(m_chipsBlock);

    // 14-15: what the client runs on, and the configuration check.
    m_footer = Labels::make({}, Fonts::text(11.5), Theme::kFaintText, column);
    m_footer->setObjectName(QStringLiteral("settings-footer"));
    m_footer->setWordWrap(true);
    layout->addWidget(block(m_footer, 12, column, 18));
    m_checkAction = new SmallAction(
        QStringLiteral("ПРОВЕРИТЬ КОНФИГ XRAY"), Icons::kChecklist, QColor::fromRgba(Theme::kPrimary),
        [this] {
            if (m_actions.onCheckConfig)
                m_actions.onCheckConfig();
        },
        column);
    m_checkAction->setObjectName(QStringLiteral("check-config-action"));
    layout->addWidget(leftAligned(m_checkAction, column));

    // The client as a desktop program: each switch saved as soon as it turns.
    layout->addWidget(block(new Hairline(Theme::kSettingsDivider, column), 20, column, 22));
    layout->addWidget(
        block(Labels::make(QStringLiteral("Система"), Fonts::text(15, QFont::DemiBold), Theme::kText, column),
              6, column));
    // One builder serves all four switches. action points to the Actions member to call, and that
    // member is read each time the switch turns, so an empty callback simply does nothing.
    const auto makeSwitch = [this, column, layout](const char* name, const QString& label,
                                                   std::function<void(bool)> Actions::*action) {
        auto* setting = new SettingSwitch(
            label,
            [this, action](bool on) {
                if (m_actions.*action)
                    (m_actions.*action)(on);
            },
            column);
        setting->setObjectName(QString::fromLatin1(name));
        layout->addWidget(setting);
        return setting;
    };
    m_closeToTray = makeSwitch("close-to-tray-switch", QStringLiteral("Сворачивать в трей при закрытии"),
                               &Actions::onCloseToTray);
    m_loginStart = makeSwitch("login-start-switch", QStringLiteral("Запускать при входе в систему"),
                              &Actions::onLoginStart);
    m_connectAtStart = makeSwitch("connect-at-start-switch", QStringLiteral("Подключаться при запуске"),
                                  &Actions::onConnectAtStart);
    m_russianSitesDirect =
        makeSwitch("russian-sites-direct-switch", QStringLiteral("Российские сайты напрямую"),
                   &Actions::onRussianSitesDirect);
    // Keeps the blocks at the top when the page is taller than its content.
    layout->addStretch(1);
}

QuickSettingsPage::~QuickSettingsPage() = default;

QWidget* QuickSettingsPage::firstInput() const
{
    return m_linkInput;
}

void QuickSettingsPage::setBottomCovered(int pixels)
{
    // The controls reach the page's bottom (the configuration check is the last of them), so
    // the scrolled area ends above the message rather than lying under it: nothing the
    // message reports on is hidden, and a click there reaches the control.
    QLayout* outer = layout();
    // If the margin is the same as before, there is nothing to move.
    if (outer->contentsMargins().bottom() == pixels)
        return;
    QScrollBar* scrollBar = m_scroll->verticalScrollBar();
    // Read before the margin changes: the smaller viewport raises the scroll bar's maximum, so
    // without this a page scrolled to its end would stop short of the new end.
    const bool atEnd = scrollBar->value() == scrollBar->maximum();
    outer->setContentsMargins(0, 0, 0, pixels);
    // activate() lays the page out again right away, so the scroll bar's range is already updated
    // for the calls below. For example, at value 300 of a maximum of 300, covering 40 pixels
    // raises the maximum to about 340, and setting 340 keeps the end in view.
    outer->activate();
    // What the user was looking at stays in view: the end of the page, or the control in use.
    if (atEnd)
        scrollBar->setValue(scrollBar->maximum());
    if (QWidget* focused = focusWidget(); focused && m_scroll->widget()->isAncestorOf(focused))
        m_scroll->ensureWidgetVisible(focused);
}

bool QuickSettingsPage::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_linkInput && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // Return and the keypad's Enter are handled alike. The event is consumed in both cases, so
        // the editor never acts on the key itself.
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            if (key->modifiers() & Qt::ShiftModifier)
                m_linkInput->textCursor().insertText(QStringLiteral("\n"));
            else
                import();
            return true;
        }
    }
    // All other keys and objects go on to the base class's filter.
    return ShellPage::eventFilter(watched, event);
}

void QuickSettingsPage::apply(const ShellInputs& inputs)
{
    applyValues(inputs.settings);
}

void QuickSettingsPage::applyValues(const SettingsValues& values)
{
    // Equal values change nothing. Otherwise, each part is compared with the last values applied;
    // on the first call, when none are stored, every part is set.
    if (m_values && *m_values == values)
        return;
    const bool first = !m_values;
    if (first || m_values->groups != values.groups || m_values->pickerValue != values.pickerValue) {
        // The picker receives the groups and the selected value together. Its block is shown only
        // when there is at least one group.
        m_picker->setGroups(values.groups, values.pickerValue);
        m_pickerBlock->setVisible(!values.groups.isEmpty());
    }
    if (first || m_values->activeServerLine != values.activeServerLine) {
        m_activeServerLine->setText(values.activeServerLine);
        m_activeServerBlock->setVisible(!values.activeServerLine.isEmpty());
    }
    if (first || m_values->directDomains != values.directDomains) {
        m_domainCount->setText(QString::number(values.directDomains.size()));
        // The chips are rebuilt only when the domain list itself changes, because a rebuild
        // replaces every chip widget.
        rebuildChips(values.directDomains);
    }
    if (first || m_values->footer != values.footer)
        m_footer->setText(values.footer);
    if (first || m_values->importing != values.importing)
        m_importAction->setLabel(values.importing ? QStringLiteral("ЗАГРУЖАЮ…")
                                                  : QStringLiteral("ИМПОРТИРОВАТЬ"));
    if (first || m_values->importError != values.importError) {
        m_errorLine->setText(values.importError.value_or(QString()));
        m_errorBlock->setVisible(values.importError.has_value());
    }
    // The switches are set on every call that gets past the equality check above, whether or not
    // they changed.
    m_closeToTray->setOn(values.closeToTray);
    m_loginStart->setOn(values.loginStart);
    m_connectAtStart->setOn(values.connectAtStart);
    m_russianSitesDirect->setOn(values.russianSitesDirect);
    if (first || m_values->importSummary != values.importSummary) {
        m_summaryLine->setText(values.importSummary.value_or(QString()));
        m_summaryBlock->setVisible(values.importSummary.has_value());
    }
    // Stored last, because every comparison above reads the values applied before this call.
    m_values = values;
}

void QuickSettingsPage::rebuildChips(const QStringList& domains)
{
    // The chip whose remove mark has the keyboard focus: after the rebuild the focus goes to
    // the chip now in its place, else the one before it, else the domain input.
    qsizetype focusedChip = -1;
    // Holds the index of the chip whose mark has focus, or -1 when the focus is elsewhere.
    for (qsizetype i = 0; i < m_chips.size(); ++i) {
        if (m_chips[i]->removeMark()->hasFocus())
            focusedChip = i;
    }
    for (DomainChip* chip : std::as_const(m_chips)) {
        // Taken out of the layout and hidden at once, so the old chip neither takes up room nor
        // shows while it waits to be deleted.
        m_chipsLayout->removeWidget(chip);
        chip->hide();
        // Later: the chip may be the one whose remove mark is being handled.
        chip->deleteLater();
    }
    m_chips.clear();
    QWidget* container = m_chipsLayout->parentWidget();
    for (const QString& domain : domains) {
        // Each chip's callback holds its own copy of the domain, so a removal names the domain
        // this chip shows.
        auto* chip = new DomainChip(
            domain, QColor::fromRgba(Theme::kPrimary),
            [this, domain] {
                if (m_actions.onRemoveDomain)
                    m_actions.onRemoveDomain(domain);
            },
            container);
        m_chipsLayout->addWidget(chip);
        chip->show();
        m_chips.append(chip);
    }
    m_chipsBlock->setVisible(!domains.isEmpty());
    // New chips would come last in the Tab order: put their marks where they are shown,
    // between the add button and the configuration check.
    QWidget* previous = m_addDomainButton;
    for (DomainChip* chip : std::as_const(m_chips)) {
        QWidget::setTabOrder(previous, chip->removeMark());
        previous = chip->removeMark();
    }
    QWidget::setTabOrder(previous, m_checkAction);
    if (focusedChip >= 0) {
        // For example, if the focus is on the third of three chips and that domain is removed, two
        // chips remain and the focus goes to index min(2, 1) = 1, the second chip. With no chips
        // left, the focus goes to the domain field.
        QWidget* next = m_chips.isEmpty() ? static_cast<QWidget*>(m_domainInput)
                                          : m_chips[std::min(focusedChip, m_chips.size() - 1)]->removeMark();
        next->setFocus(Qt::TabFocusReason);
    }
}

void QuickSettingsPage::setDomainError(const QString& error)
{
    // Setting the same text again is skipped. An empty error hides the line together with its
    // spacing.
    if (error == m_domainError->text())
        return;
    m_domainError->setText(error);
    m_domainErrorBlock->setVisible(!error.isEmpty());
}

void QuickSettingsPage::import()
{
    // Only one import runs at a time, and none runs without a handler.
    if (importing() || !m_actions.onImport)
        return;
    // Read once, so the text sent and the text compared afterwards are the same.
    const QString text = m_linkInput->toPlainText();
    // The pasted text goes only once its servers are saved, and only if it is still what
    // was imported: after a failure it is all the user has to try again with.
    QCoro::connect(m_actions.onImport(text), this, [this, text](bool saved) {
        if (saved && m_linkInput->toPlainText() == text)
            m_linkInput->clear();
    });
}

void QuickSettingsPage::confirmRemoval(const QString& groupId)
{
    QString label;
    // The question uses the picker's own name for the group; an id that the picker does not list
    // leaves the label empty.
    for (const GroupEntry& entry : m_picker->groups()) {
        if (entry.id == groupId)
            label = entry.label;
    }
    // The pointer is not kept: the overlay is a child of this page and handles itself from here
    // on, calling onRemoveGroup only when the removal is confirmed.
    new GroupRemovalConfirmation(
        label,
        [this, groupId] {
            if (m_actions.onRemoveGroup)
                m_actions.onRemoveGroup(groupId);
        },
        this);
}

void QuickSettingsPage::addDomain()
{
    if (!m_actions.onAddDomain)
        return;
    const QString typed = m_domainInput->text();
    // The handler returns a reason for refusing, or nothing when it accepts the domain. A reason
    // is shown; otherwise any error already shown is cleared.
    const std::optional<QString> refused = m_actions.onAddDomain(typed);
    setDomainError(refused.value_or(QString()));
    // The field is emptied only when non-blank text is accepted; blank text that is accepted is
    // left as it was typed.
    if (!refused && !typed.trimmed().isEmpty())
        m_domainInput->clear();
}
