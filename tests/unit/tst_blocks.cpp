/*
 * Checks how message blocks written as JSON become rows to draw, and how the user's answers travel
 * back. BlockRules holds the plain conversions: rewriting, filtering, labels, styles and form
 * fields. BlockListModel keeps the resulting items and hands out a controller by row index, for a
 * form or a row of buttons. A controller's submit or press comes out of the model as one
 * interaction signal with block id, action id and value, provided the model was made interactive
 * first. Each test builds its own model, so no block state is shared between them.
 */
#include "blocks/BlockControllers.h"
#include "blocks/BlockRules.h"
#include "RichTextColours.h"

#include <QJsonDocument>
#include <QSignalSpy>
#include <QtTest>

namespace {

// Text that does not parse, or that is not an array at the top, gives an empty array and not an
// error, so a typo in a test's JSON shows up as missing rows.
QJsonArray json(const char *text)
{
    return QJsonDocument::fromJson(text).array();
}

} // namespace

class TestBlocks : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // An invite block is rewritten into two rows, a section with the sentence and an actions row
    // with two buttons, so header plus invite gives three items. The block id moves to the actions
    // row, where the answer is sent from.
    void mentionInvite()
    {
        const QVariantList items = BlockRules::prepare(
            json(R"([{"type":"header","text":"h"},{"type":"mention_invite","actorName":"Support","blockId":"b1"}])"), {});
        QCOMPARE(items.size(), 3);
        QCOMPARE(items[0].toMap()["type"].toString(), QStringLiteral("header"));
        const QVariantMap section = items[1].toMap();
        QCOMPARE(section["html"].toString(),
                 QStringLiteral("Vous avez mentionné <span style=\"font-weight:600;color:#111827;\">Support</span>, "
                                "mais cette personne n'est pas dans ce canal."));
        const QVariantMap actions = items[2].toMap();
        QCOMPARE(actions["blockId"].toString(), QStringLiteral("b1"));
        const QVariantList buttons = actions["elements"].toList();
        QCOMPARE(buttons.size(), 2);
        QCOMPARE(buttons[0].toMap()["actionId"].toString(), QStringLiteral("add"));
        QCOMPARE(buttons[0].toMap()["text"].toString(), QStringLiteral("Les ajouter"));
        QCOMPARE(buttons[0].toMap()["icon"].toString(), QStringLiteral("user-plus"));
        QCOMPARE(buttons[1].toMap()["actionId"].toString(), QStringLiteral("dismiss"));
        QCOMPARE(buttons[1].toMap()["text"].toString(), QStringLiteral("Ne rien faire"));
        // Neither button names a style here, so the expected value is the style for an empty name.
        QCOMPARE(buttons[1].toMap()["style"], BlockRules::buttonStyle({}));
        // The row carries the dark look too, whatever the interface shows while it is built.
        {
            // While this scope lives, the same style call answers with the dark colours. That
            // gives the expected dark value without writing its colours into the test.
            const RichTextColours::Scope dark(true);
            QCOMPARE(buttons[1].toMap()["styleDark"], BlockRules::buttonStyle({}));
            // Without this check, a dark style that was a mere copy of the light one could go
            // unnoticed wherever both looks are computed alike.
            QVERIFY(buttons[1].toMap()["styleDark"] != buttons[1].toMap()["style"]);
            QVERIFY2(section["htmlDark"].toString().contains(RichTextColours::dark().strongText),
                     qPrintable(section["htmlDark"].toString()));
        }

        // Without a name, snake_case id.
        const QJsonArray rewritten = BlockRules::rewrite(json(R"([{"type":"mention_invite","block_id":"b2"}])"));
        // rewrite() stops before the HTML is made, so the name still stands between its bold
        // marks. A missing name is replaced by "Unknown".
        QVERIFY(rewritten[0].toObject()["text"].toString().contains("**Unknown**, "));
        QCOMPARE(rewritten[1].toObject()["blockId"].toString(), QStringLiteral("b2"));
    }

    // The percentage is rounded to the nearest whole number and kept within 0 to 100, while the
    // label shows both numbers as given. So 3 of 8 is 37.5, drawn as 38%, and -3 of 8 is drawn as
    // 0% though the label still says -3/8. A total of zero or less counts as 0% and is not divided
    // by.
    void progress_data()
    {
        QTest::addColumn<double>("done");
        QTest::addColumn<double>("total");
        QTest::addColumn<int>("percent");
        QTest::addColumn<QString>("label");
        QTest::newRow("37.5 rounds up") << 3.0 << 8.0 << 38 << QStringLiteral("3/8 — 38%");
        QTest::newRow("total 0") << 5.0 << 0.0 << 0 << QStringLiteral("5/0 — 0%");
        QTest::newRow("negative total") << 1.0 << -2.0 << 0 << QStringLiteral("1/-2 — 0%");
        QTest::newRow("rounds down") << 1.0 << 3.0 << 33 << QStringLiteral("1/3 — 33%");
        QTest::newRow("fractions") << 2.5 << 10.0 << 25 << QStringLiteral("2.5/10 — 25%");
        // This ratio is 200000000000 percent, more than an int can hold, so the limit to 100 has
        // to come before the conversion to int.
        QTest::newRow("far beyond the total is full") << 2e9 << 1.0 << 100 << QStringLiteral("2000000000/1 — 100%");
        // The division overflows a double to infinity, which must count as full as well.
        QTest::newRow("ratio beyond any number") << 1e308 << 1e-300 << 100 << QStringLiteral("1e+308/1e-300 — 100%");
        QTest::newRow("negative done is empty") << -3.0 << 8.0 << 0 << QStringLiteral("-3/8 — 0%");
    }
    void progress()
    {
        QFETCH(double, done);
        QFETCH(double, total);
        QFETCH(int, percent);
        QFETCH(QString, label);
        QCOMPARE(BlockRules::progressPercent(done, total), percent);
        QCOMPARE(BlockRules::progressLabel(done, total), label);
    }

    // A missing total counts as 1, unlike a total of 0 that is given, so the label reads 0/1.
    void progressDefaults()
    {
        const QVariantMap item = BlockRules::prepare(json(R"([{"type":"progress"}])"), {})[0].toMap();
        QCOMPARE(item["label"].toString(), QStringLiteral("0/1 — 0%"));
    }

    // Only closed pairs of bold and italic marks become markup. Everything else stays as typed,
    // and angle brackets are escaped, so a typed tag is shown as text and not interpreted.
    void sectionMarks_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("html");
        QTest::newRow("bold then italic") << "**a** *b* c"
                                          << "<span style=\"font-weight:600;color:#111827;\">a</span> <i>b</i> c";
        QTest::newRow("lone marks as typed") << "a ** b" << "a ** b";
        QTest::newRow("tokens and other marks as typed") << "@[A](a1) ~~x~~ <b>"
                                                         << "@[A](a1) ~~x~~ &lt;b&gt;";
    }
    void sectionMarks()
    {
        QFETCH(QString, text);
        QFETCH(QString, html);
        QCOMPARE(BlockRules::sectionHtml(text), html);
    }

    // Five blocks go in and three rows come out: the unknown type and the section without any
    // content are dropped, and later rows move up. Row indexes therefore count drawn items, not
    // the blocks of the message.
    void drawnOrNot()
    {
        const QVariantList items = BlockRules::prepare(
            json(R"([{"type":"chart"},{"type":"section"},{"type":"section","text":"ok","icon":"loader",
                     "fields":[{"text":"t"},{"label":"l"}]},{"type":"divider"},
                     {"type":"context","elements":[{"text":"a","icon":"eye"},{"text":"b","icon":"rocket"}]}])"),
            {});
        QCOMPARE(items.size(), 3);
        const QVariantMap section = items[0].toMap();
        QCOMPARE(section["icon"].toMap()["spin"].toBool(), true);
        // A section field may carry its words as text or as label; both end up as plain strings in
        // the order given.
        QCOMPARE(section["fields"].toList(), (QVariantList{"t", "l"}));
        QCOMPARE(items[1].toMap()["type"].toString(), QStringLiteral("divider"));
        const QVariantList elements = items[2].toMap()["elements"].toList();
        QCOMPARE(elements[0].toMap()["icon"].toString(), QStringLiteral("eye"));
        // An icon name outside the known ones leaves the element in place, only without an icon.
        QVERIFY(elements[1].toMap()["icon"].toString().isEmpty());
        QVERIFY(BlockRules::sectionIcon("rocket").isEmpty());
    }

    // Covers the fallbacks for incomplete fields: the key falls back to the name, an unknown type
    // becomes text, and an empty label counts as missing. In the second field both key "k" and
    // name "Nom" could serve as label, and the name wins.
    void formFields()
    {
        const QJsonObject form = json(R"([{"type":"form","blockId":"f","fields":[
            {"name":"n","type":"color"},{"key":"k","name":"Nom","label":"","required":true},{"type":"checkbox"}]}])")[0]
                                     .toObject();
        const QVariantList fields = BlockRules::formFields(form);
        QCOMPARE(fields[0].toMap()["key"].toString(), QStringLiteral("n"));
        QCOMPARE(fields[0].toMap()["type"].toString(), QStringLiteral("text"));
        QCOMPARE(fields[0].toMap()["label"].toString(), QStringLiteral("n"));
        QCOMPARE(fields[1].toMap()["label"].toString(), QStringLiteral("Nom"));
        QCOMPARE(fields[1].toMap()["labelMarkup"].toString(), QStringLiteral("Nom <font color=\"#ef4444\">*</font>"));
        // With neither key nor name the field is still listed, under an empty key.
        QCOMPARE(fields[2].toMap()["key"].toString(), QString());
        QCOMPARE(BlockRules::submitLabel(form), QStringLiteral("Soumettre"));
        QCOMPARE(BlockRules::submitLabel(QJsonObject{{"submitLabel", "Go"}}), QStringLiteral("Go"));
        // When both spellings are present, the one with the underscore wins.
        QCOMPARE(BlockRules::submitLabel(QJsonObject{{"submitLabel", "Go"}, {"submit_label", "Va"}}), QStringLiteral("Va"));

        // A form is hidden only when it names a reader, the current user is known and the two
        // differ. An unknown user, given as an empty id, still sees it, and a form that names
        // nobody is open to all.
        QVERIFY(BlockRules::formHiddenFor(QJsonObject{{"visibleTo", "u1"}}, "u2"));
        QVERIFY(!BlockRules::formHiddenFor(QJsonObject{{"visibleTo", "u1"}}, "u1"));
        QVERIFY(!BlockRules::formHiddenFor(QJsonObject{{"visibleTo", "u1"}}, QString()));
        QVERIFY(!BlockRules::formHiddenFor(QJsonObject{}, "u2"));
    }

    // Follows one form from a refused submit to a sent one. The refusal must name the field at
    // fault and send nothing; the accepted submit sends once and locks the form.
    void formValidationAndSubmit()
    {
        BlockListModel model;
        model.setInteractive(true);
        model.setBlocks(QVariant::fromValue(json(R"([{"type":"form","blockId":"f1","fields":[
            {"key":"title","type":"text","required":true},{"key":"ok","type":"checkbox","required":true},
            {"key":"when","type":"date"}]}])")));
        FormController *form = model.form(0);
        QVERIFY(form);
        QSignalSpy sent(&model, &BlockListModel::interaction);

        QVERIFY(!form->submit());
        QCOMPARE(sent.count(), 0);
        // The required checkbox is unticked too but is not listed, because its value false already
        // counts as an answer.
        QCOMPARE(form->errors(), (QVariantMap{{"title", "Ce champ est requis"}}));
        // Setting the value clears that field's error at once, without another submit.
        form->setValue("title", "Bail");
        QVERIFY(form->errors().isEmpty());

        QVERIFY(form->submit());
        QVERIFY(form->submitting());
        QCOMPARE(sent.count(), 1);
        QCOMPARE(sent[0][0].toString(), QStringLiteral("f1"));
        QCOMPARE(sent[0][1].toString(), QStringLiteral("submit"));
        // Untouched fields are sent with their starting values, false for a checkbox and an empty
        // string for a date, so the receiver finds every key of the form.
        QCOMPARE(sent[0][2].toMap(), (QVariantMap{{"title", "Bail"}, {"ok", false}, {"when", ""}}));
        QVERIFY(!form->submit()); // stays disabled
        QCOMPARE(sent.count(), 1);

        // A refresh of the same list keeps the state.
        model.setBlocks(model.blocks());
        // Getting the same pointer back shows that the controller, with its values and lock, was
        // kept and not rebuilt.
        QCOMPARE(model.form(0), form);
    }

    // The same rule with nothing else in the form: a required checkbox left unticked does not hold
    // back the submit, and false is what gets sent.
    void onlyUntickedRequiredCheckbox()
    {
        BlockListModel model;
        model.setInteractive(true);
        model.setBlocks(QVariant::fromValue(
            json(R"([{"type":"form","blockId":"f","fields":[{"key":"agree","type":"checkbox","required":true}]}])")));
        QSignalSpy sent(&model, &BlockListModel::interaction);
        QVERIFY(model.form(0)->submit());
        QCOMPARE(sent[0][2].toMap(), (QVariantMap{{"agree", false}}));
    }

    // Both spellings of the ids are accepted, and label stands in for text. A press is refused
    // while the model is not interactive, when the block has no id, and once another button of the
    // row has been pressed.
    void actions()
    {
        BlockListModel model;
        model.setBlocks(QVariant::fromValue(json(R"([{"type":"actions","block_id":"a1","elements":[
            {"action_id":"yes","label":"Oui","style":"primary"},{"actionId":"no","text":"Non","icon":"trash-2"}]},
            {"type":"actions","elements":[{"actionId":"x"}]}])")));
        const QVariantList buttons = model.items()[0].toMap()["elements"].toList();
        QCOMPARE(buttons[0].toMap()["actionId"].toString(), QStringLiteral("yes"));
        QCOMPARE(buttons[0].toMap()["text"].toString(), QStringLiteral("Oui"));
        QCOMPARE(buttons[0].toMap()["style"].toMap()["background"].toString(), QStringLiteral("#4f46e5"));
        QVERIFY(buttons[1].toMap()["icon"].toString().isEmpty()); // only user-plus

        QSignalSpy sent(&model, &BlockListModel::interaction);
        ActionsController *a = model.actions(0);
        QVERIFY(!a->press("yes")); // nobody answers yet
        model.setInteractive(true);
        QVERIFY(!model.actions(1)->press("x")); // no block id
        QVERIFY(a->press("yes"));
        QCOMPARE(a->pressedActionId(), QStringLiteral("yes"));
        QVERIFY(a->busy());
        // The lock covers the whole row, so after "yes" the other button is refused as well.
        QVERIFY(!a->press("no"));
        QCOMPARE(sent.count(), 1);
        QCOMPARE(sent[0][0].toString(), QStringLiteral("a1"));
        QCOMPARE(sent[0][1].toString(), QStringLiteral("yes"));
        // A button has no value to send, so the third argument is an invalid QVariant, where a
        // form sends its map.
        QVERIFY(!sent[0][2].isValid());
    }

    // A button without an action id is drawn disabled and a press of it sends
    // nothing and locks nothing; the row's other buttons still work.
    void buttonWithoutActionId()
    {
        BlockListModel model;
        model.setInteractive(true);
        model.setBlocks(QVariant::fromValue(json(R"([{"type":"actions","blockId":"a1","elements":[
            {"text":"Rien"},{"actionId":"ok","text":"OK"}]}])")));
        // The enabled flag is part of the built item, so the drawing needs no rule of its own for
        // a missing action id.
        const QVariantList buttons = model.items()[0].toMap()["elements"].toList();
        QVERIFY(!buttons[0].toMap()["enabled"].toBool());
        QVERIFY(buttons[1].toMap()["enabled"].toBool());
        QSignalSpy sent(&model, &BlockListModel::interaction);
        ActionsController *a = model.actions(0);
        QVERIFY(!a->press(QString()));
        QVERIFY(!a->press(QString()));
        QVERIFY(!a->busy());
        QCOMPARE(sent.count(), 0);
        QVERIFY(a->press("ok"));
        QVERIFY(a->busy());
        QCOMPARE(sent.count(), 1);
    }

    // Block state belongs to one block of one message: blocks sharing an id
    // keep their own values, validation and lock; a refresh keeps state
    // only while the block keeps its fields.
    void stateKeptPerBlock()
    {
        // Two forms share one id but differ in their fields, and two button rows are alike in
        // every respect. Only their position tells the latter apart, so state looked up by block
        // id alone would mix them.
        const char *twoForms = R"([
            {"type":"form","blockId":"same","fields":[{"key":"a","type":"text","required":true}]},
            {"type":"form","blockId":"same","fields":[{"key":"b","type":"text"}]},
            {"type":"actions","blockId":"row","elements":[{"actionId":"x"}]},
            {"type":"actions","blockId":"row","elements":[{"actionId":"x"}]}])";
        BlockListModel model;
        model.setInteractive(true);
        model.setMessageId("m1");
        model.setBlocks(QVariant::fromValue(json(twoForms)));
        QSignalSpy sent(&model, &BlockListModel::interaction);

        FormController *first = model.form(0);
        FormController *second = model.form(1);
        QVERIFY(first && second && first != second);
        // Setting an empty string does not fill a required field; the refused submit below relies
        // on it.
        first->setValue("a", QString());
        second->setValue("b", "valeur");
        QVERIFY(second->submit());
        QCOMPARE(sent[0][2].toMap(), (QVariantMap{{"b", "valeur"}}));
        QVERIFY(!first->submitting());
        QVERIFY(!first->submit()); // its own required field still fails
        QCOMPARE(first->errors().keys(), QStringList{"a"});

        QVERIFY(model.actions(2)->press("x"));
        QVERIFY(!model.actions(3)->busy());

        // Same blocks again: same state.
        model.setBlocks(QVariant::fromValue(json(twoForms)));
        // The JSON was parsed anew, so blocks are matched by what they contain and not by being
        // the same object.
        QCOMPARE(model.form(1), second);
        QVERIFY(model.form(1)->submitting());

        // The second form's fields change under the same id: a fresh form.
        QPointer<FormController> stale = second;
        model.setBlocks(QVariant::fromValue(json(R"([
            {"type":"form","blockId":"same","fields":[{"key":"a","type":"text","required":true}]},
            {"type":"form","blockId":"same","fields":[{"key":"c","type":"checkbox"}]}])")));
        FormController *fresh = model.form(1);
        QVERIFY(fresh != second);
        QVERIFY(!fresh->submitting());
        QCOMPARE(fresh->values(), (QVariantMap{{"c", false}}));
        // The first form did not change, so replacing its neighbour and removing the button rows
        // leaves its controller alone.
        QCOMPARE(model.form(0), first);
        // Waits with the event loop running, so a deletion that is put off until control returns
        // there is accepted too.
        QTRY_VERIFY(stale.isNull()); // no longer drawn, so released

        // Another message with the same blocks has its own state.
        model.setMessageId("m2");
        QVERIFY(model.form(0) != first);
    }

    void formForAnotherUser()
    {
        BlockListModel model;
        model.setCurrentUserId("me");
        model.setBlocks(QVariant::fromValue(json(R"([{"type":"form","blockId":"f","visibleTo":"other","fields":[]}])")));
        // The form keeps its row and is only flagged, so the indexes of other rows do not shift
        // with the reader.
        QVERIFY(model.items()[0].toMap()["hidden"].toBool());
    }
};

QTEST_MAIN(TestBlocks)
#include "tst_blocks.moc"
