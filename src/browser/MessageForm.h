#pragma once

#include "core/UserInterface.h"

#include <QDialog>
#include <QList>
#include <memory>

class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace Digest {

/// A message box laid out like the platform's, from the average character size of the message
/// font, with a button that unfolds a read-only area holding the details (a failed statement and
/// the server's message). Ctrl+C puts the caption, the message and the buttons on the clipboard.
/// Built by CreateDetailedMessage.
class TMessageForm : public QDialog {
    Q_OBJECT

public:
    /// Height of the details area that unfolds at the bottom.
    static constexpr int DetailsHeight = 150;

    /// An empty message with its details folded.
    explicit TMessageForm(QWidget* parent = nullptr);
    ~TMessageForm() override;

    /// The message text.
    QLabel* Message() const { return m_message; }
    /// The details.
    QPlainTextEdit* Memo() const { return m_memo; }
    /// The button that unfolds and folds the details.
    QPushButton* btnMore() const { return m_btnMore; }
    /// The push buttons in creation order, the details button last.
    const QList<QPushButton*>& Buttons() const { return m_buttons; }
    /// Whether the details are unfolded.
    bool DetailsShown() const { return m_detailsShown; }
    /// Client height with the details folded.
    int CollapsedHeight() const { return m_collapsedHeight; }

    /// The details button's click: unfolds or folds the details.
    void btnMoreClick();
    /// The text that Ctrl+C puts on the clipboard; the details are not part of it.
    QString GetFormText() const;

    /// Closing the window answers Cancel, as the platform's dialogs do.
    void reject() override;

signals:
    /// The help button was clicked; the dialog stays open.
    void HelpRequested();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    friend std::unique_ptr<TMessageForm> CreateDetailedMessage(const QString&, const QString&,
                                                               TDialogKind, TDialogButtons);

    bool CopyKeyDown(const QKeyEvent* event);
    void LayoutDetails();
    void PlaceMemo();

    QLabel* m_message = nullptr;
    QPlainTextEdit* m_memo = nullptr;
    QPushButton* m_btnMore = nullptr;
    QPushButton* m_cancelButton = nullptr;
    QList<QPushButton*> m_buttons;
    bool m_detailsShown = false;
    int m_collapsedHeight = 0;
};

/// Builds the message dialog with details without showing it.
std::unique_ptr<TMessageForm> CreateDetailedMessage(const QString& message, const QString& details,
                                                    TDialogKind kind, TDialogButtons buttons);

/// Builds the message dialog, runs it modally through the current user interface and frees it.
void ShowDetailedMessage(const QString& message, const QString& details, TDialogKind kind,
                         TDialogButtons buttons);

} // namespace Digest
