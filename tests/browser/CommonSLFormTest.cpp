/*
 * Checks the reference-book form on its own: its title and starting size, that its main panel and
 * whatever goes into that panel's layout fill the form and follow a resize, that Escape closes it
 * only from a widget inside it, and that done() sets the result and hides it.
 */
#include "browser/CommonSLForm.h"

#include "core/UserInterface.h"
#include "support/QtPrinters.h"

#include <QLayout>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

using namespace Digest;

TEST(CommonSLForm, FrameFillsTheWindow) {
    TfmSLCommon form;
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Справочник"));
    EXPECT_EQ(form.size(), QSize(588, 444));
    auto* frame = new QWidget;
    form.PanelMain()->layout()->addWidget(frame);
    form.show();
    EXPECT_EQ(form.PanelMain()->geometry(), form.rect());
    EXPECT_EQ(frame->geometry(), form.PanelMain()->rect());
    form.resize(700, 500);
    EXPECT_EQ(frame->size(), QSize(700, 500));
}

TEST(CommonSLForm, EscClosesItWhereverTheFocusIs) {
    TfmSLCommon form;
    auto* editor = new QLineEdit;
    form.PanelMain()->layout()->addWidget(editor);
    QWidget other;
    auto* otherEditor = new QLineEdit(&other);
    form.show();
    other.show();

    // Result is set to 0 first, so the last check shows that Escape itself gave mrCancel.
    form.setResult(0);
    QTest::keyClick(otherEditor, Qt::Key_Escape);
    EXPECT_TRUE(form.isVisible());

    QTest::keyClick(editor, Qt::Key_A);
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(editor->text(), QStringLiteral("a"));

    QTest::keyClick(editor, Qt::Key_Escape);
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(form.result(), mrCancel);
}

TEST(CommonSLForm, ModalResultOfTheDigestsChoice) {
    TfmSLCommon form;
    form.show();
    form.done(mrOk);
    EXPECT_EQ(form.result(), mrOk);
    EXPECT_FALSE(form.isVisible());
}
