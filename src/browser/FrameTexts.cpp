/*
 * Builds the strings a digest's frame shows in its status bar, row-limit dialog and diagnostics
 * memo, from counts, settings and the digest's state. Each function keeps no state and returns a
 * new QString, so they can be called in any order. Record counts pass through GroupDigits, while
 * the mark count and row limit use plain QString::number. Memo texts separate lines with CR LF.
 */
#include "browser/FrameTexts.h"

#include "core/CommonDigest.h"

#include <QWidget>

namespace Digest {

using namespace Qt::StringLiterals;

QString GroupDigits(qint64 value) {
    // The magnitude is taken in unsigned arithmetic, so the most negative qint64 is negated
    // without overflow: 0 - quint64(value) wraps to its exact magnitude.
    const QString digits = QString::number(value < 0 ? 0 - quint64(value) : quint64(value));
    QString text;
    text.reserve(digits.size() + digits.size() / 3 + 1);
    for (qsizetype i = 0; i < digits.size(); ++i) {
        // A blank goes before a digit when the digits from it to the end number a multiple of
        // three: for "1234567" (7 digits), i=1 leaves 6 and i=4 leaves 3, giving "1 234 567".
        if (i > 0 && (digits.size() - i) % 3 == 0)
            text += u' ';
        text += digits[i];
    }
    // The sign is added after grouping, so no blank ever separates it from the first digit.
    return value < 0 ? u'-' + text : text;
}

QString NotCountedText() {
    return u"Всего записей: Не подсчитано"_s;
}

QString ReadingText(qint64 rows) {
    return u"Загрузка… получено записей: "_s + GroupDigits(rows);
}

QString PartialReadText(qint64 rows) {
    return u"Загружены не все записи: "_s + GroupDigits(rows);
}

QString RecordCountText(qint64 count) {
    return u"Всего записей: "_s + GroupDigits(count);
}

QString SelectedCountText(int count) {
    return u"Отмечено: "_s + QString::number(count);
}

QString TopCountCaption() {
    return u"Отображаемых:"_s;
}

QString TopCountText(int topCount) {
    // Only -1 means no limit; 0 and other negative values print as numbers.
    return topCount == -1 ? u"Все"_s : QString::number(topCount);
}

QString TopCountInputCaption() {
    return u"Введите кол-во отображаемых записей"_s;
}

QString TopCountInputPrompt() {
    return u"Кол-во отображаемых записей. (-1 - все записи)"_s;
}

QString TopCountIntegerError() {
    return u"Кол-во отображаемых записей должно быть целым числом"_s;
}

QString InfoMemoInitialText() {
    return u"Отладочная информация\r\n\r\n"_s;
}

QString CurrentRequestText(const TCommonDigest& digest) {
    return u"Текущий запрос:\r\n"_s + digest.LastSQL();
}

QString FormDescription(const QWidget* hostForm) {
    // A null form gives only the error text, without caption or size lines.
    if (!hostForm)
        return u"Ошибка при автоматическом определении формы "_s;
    return u"\r\nСправочник на форме: "_s + hostForm->windowTitle() + u"\r\n"_s + u"Ширина = "_s +
           QString::number(hostForm->width()) + u" Высота = "_s +
           QString::number(hostForm->height());
}

QString ExtendedInfoText(TCommonDigest& digest, const QWidget* hostForm) {
    QString marks;
    // Each marked line is followed by CR LF; an empty list leaves the section empty.
    for (const QString& line : digest.GetSelectedList())
        marks += line + u"\r\n"_s;
    return u"Закрытие - двойное нажатие мыши\r\nПоследний запрос: "_s + digest.LastSelect() +
           u"\r\n"_s + u"Запрос на изменение данных: "_s + digest.LastChangeSQL() + u"\r\n"_s +
           u"Информация о форме: "_s + FormDescription(hostForm) + u"\r\n"_s +
           u"Отмеченные поля: "_s + u"\r\n"_s + marks + u"\r\n"_s + digest.SLFields().GetInfoText();
}

QString DeleteSettingsQuestion(bool ownWindow) {
    return ownWindow ? u"Удалить настройки справочника и выйти?"_s
                     : u"Удалить настройки справочника и вернуть исходный вид?"_s;
}

} // namespace Digest
