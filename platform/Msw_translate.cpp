/*
 * Translates the texts of a window or other object in place and can do it again in another
 * language. TranslateComponent walks the object tree with cTranslator, which stores the source
 * texts it finds in a cTranslationRecord below the root and sets their translations.
 * RetranslateComponent replays that record from the stored sources, so it needs an earlier
 * TranslateComponent on the same root. A mark on the objects visited keeps a second walk from
 * taking translated text for source text. Apart from this, UseQtLanguage swaps the catalogue for
 * Qt's own texts, held in one process-wide pointer.
 */
#include "platform/Msw_translate.h"

#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QLibraryInfo>
#include <QListWidget>
#include <QMetaProperty>
#include <QPlainTextEdit>
#include <QPointer>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QTextEdit>
#include <QTranslator>
#include <QWidget>

#include <utility>
#include <vector>

#include "platform/Msw_form.h"
#include "platform/base/Msw_translation.h"

namespace i18n {

QString dgettext(const QString& domain, const QString& source) {
    // The empty text skips the lookup: gettext catalogues keep their header under the empty key.
    // The std::string arguments below pick the base overload, so this does not call itself.
    if (source.isEmpty()) return source;
    return QString::fromStdString(i18n::dgettext(domain.toStdString(), source.toStdString()));
}

QString _(const QString& source) { return dgettext(QString::fromLatin1(defaultDomain), source); }

QString _(const char* source) { return _(QString::fromUtf8(source)); }

namespace {

// The Qt catalogue installed now; a child of the application object.
QPointer<QTranslator>& installedQtCatalogue() {
    // The pointer clears itself when the application object deletes its children, so a later call
    // does not delete the catalogue a second time.
    static QPointer<QTranslator> translator;
    return translator;
}

// Qt names its catalogues by the language in lower case and the country in
// upper case ("qtbase_pt_BR.qm"); the programs' codes are often all lower
// case ("pt_br").
QString qtCatalogueSuffix(const std::string& code) {
    // left(-1) gives the whole string, so a missing '.' or '@' cuts nothing. "pt-br" becomes
    // "pt_br", is cut at 2 and comes out as "pt_BR"; "DE" has no separator and gives "de".
    QString text = QString::fromStdString(code);
    text = text.left(text.indexOf(QLatin1Char('.')));   // "de_DE.UTF-8"
    text = text.left(text.indexOf(QLatin1Char('@')));
    text.replace(QLatin1Char('-'), QLatin1Char('_'));
    const qsizetype cut = text.indexOf(QLatin1Char('_'));
    if (cut < 0) return text.toLower();
    return text.left(cut).toLower() + QLatin1Char('_') + text.mid(cut + 1).toUpper();
}

bool isEnglish(const QString& suffix) { return suffix == QLatin1String("en") || suffix.startsWith(QLatin1String("en_")); }

// A language code names a file in Qt's folder and nothing else: letters,
// digits and the separator only.
bool isPlainCode(const QString& suffix) {
    if (suffix.isEmpty()) return false;
    for (const QChar c : suffix) {
        // isLetterOrNumber accepts letters of other scripts too, hence the ASCII bound. A '/' or a
        // blank fails as well.
        if (c.unicode() > 0x7F || !(c.isLetterOrNumber() || c == QLatin1Char('_'))) return false;
    }
    return true;
}

}  // namespace

QString qtTranslationsFolder() { return QLibraryInfo::path(QLibraryInfo::TranslationsPath); }

// Replaces Qt's own catalogue; an empty code means the system's language. True only when a
// catalogue was loaded: English, an unusable code and a missing file give false, with the former
// catalogue taken out all the same.
bool UseQtLanguage(const std::string& code) {
    QCoreApplication* application = QCoreApplication::instance();
    if (!application) return false;
    const QString suffix = qtCatalogueSuffix(code.empty() ? systemLanguage() : code);
    QTranslator* fresh = nullptr;
    // Qt's texts are English already: no catalogue to read for English.
    if (isPlainCode(suffix) && !isEnglish(suffix)) {
        fresh = new QTranslator(application);
        // load() tries "qtbase_pt_BR", then "qtbase_pt".
        if (!fresh->load(QStringLiteral("qtbase_") + suffix, qtTranslationsFolder())) {
            delete fresh;
            fresh = nullptr;
        }
    }
    // The old catalogue goes even when no new one was loaded, or Qt's texts would stay in the
    // former language.
    if (QTranslator* old = std::exchange(installedQtCatalogue(), fresh).data()) {
        QCoreApplication::removeTranslator(old);
        delete old;
    }
    if (fresh) {
        QCoreApplication::installTranslator(fresh);
        // Forgetting the languages forgets Qt's too.
        setResetFollower([] { UseQtLanguage("en"); });
    }
    return fresh != nullptr;
}

}  // namespace i18n

namespace {

// The string properties that carry texts for the user.
const char* const textProperties[] = {"windowTitle", "toolTip", "text", "title", "caption", "placeholderText"};
// A class of ours names further such properties in this class information,
// separated by blanks (a chart's axis titles, for instance), and those of the
// properties above that carry no text for the user (a spin edit's number).
const char* const extraTextsInfo = "translatedProperties";
const char* const noTextsInfo = "untranslatedProperties";
const char* const seenMark = "_kr_translated";

enum class ItemKind { Property, ComboItems, ListItems, Lines, TabText };

struct sItem {
    ItemKind kind;
    QPointer<QObject> object;
    QByteArray property;     // Property
    int index = 0;           // TabText
    QStringList sources;     // one entry, or the items or lines; empty entries are never set
};

// What a translated window remembers: a hidden child object of the window.
class cTranslationRecord : public QObject {
public:
    static constexpr const char* objectNameOf = "_kr_translation_record";
    explicit cTranslationRecord(QObject* root) : QObject(root) { setObjectName(QLatin1String(objectNameOf)); }

    // Looks at direct children only. The class has no Q_OBJECT, so qobject_cast cannot be used on
    // it; the name is compared first and dynamic_cast confirms the type.
    static cTranslationRecord* of(QObject* root) {
        for (QObject* child : root->children()) {
            if (child->objectName() == QLatin1String(objectNameOf)) {
                if (auto* r = dynamic_cast<cTranslationRecord*>(child)) return r;
            }
        }
        return nullptr;
    }

    // In the order found, and added to by later TranslateComponent calls. The sources stay as
    // first read, so going from one language to another does not look up an already translated
    // text.
    std::vector<sItem> items;
};

QString translated(const QString& domain, const QString& source) { return i18n::dgettext(domain, source); }

QStringList trAll(const QString& domain, const QStringList& sources) {
    QStringList out;
    for (const QString& s : sources) out << translated(domain, s);
    return out;
}

QStringList comboItems(const QComboBox* combo) {
    QStringList items;
    for (int i = 0; i < combo->count(); ++i) items << combo->itemText(i);
    return items;
}

QStringList listItems(const QListWidget* list) {
    QStringList items;
    for (int i = 0; i < list->count(); ++i) items << list->item(i)->text();
    return items;
}

void setComboItems(QComboBox* combo, const QStringList& texts) {
    // Blocked, so that handlers of the combo's signals do not take a change of language for a
    // choice by the user.
    const QSignalBlocker block(combo);
    // With an equal count the texts change in place, and the selection and item data survive.
    // Otherwise the list is rebuilt: 3 recorded texts over 5 present items leave 3, and index -1
    // undoes the selection of the first item that adding to an empty combo makes.
    if (combo->count() == texts.size()) {
        for (int i = 0; i < texts.size(); ++i) combo->setItemText(i, texts[i]);
    } else {
        combo->clear();
        combo->addItems(texts);
        combo->setCurrentIndex(-1);
    }
}

void setListItems(QListWidget* list, const QStringList& texts) {
    const QSignalBlocker block(list);
    if (list->count() == texts.size()) {
        for (int i = 0; i < texts.size(); ++i) list->item(i)->setText(texts[i]);
    } else {
        list->clear();
        list->addItems(texts);
    }
}

bool isInternal(const QObject* o) { return o->objectName().startsWith(QLatin1String("qt_")); }

class cTranslator {
public:
    cTranslator(cTranslationRecord& record, const QString& domain) : record_(record), domain_(domain) {}

    void object(QObject* o) {
        if (o->property(seenMark).toBool()) return;
        o->setProperty(seenMark, true);
        properties(o);
    }

    void widget(QWidget* w, bool isRoot) {
        if (!isRoot && qobject_cast<TForm*>(w)) return;   // another form translates itself
        const bool internal = isInternal(w);
        // A marked widget is not recorded again, but its children are still walked, so controls
        // added since the last call are translated by the next one. Qt's inner widgets are walked
        // through too: a scroll area's viewport holds the form's own controls.
        const bool seen = w->property(seenMark).toBool();
        if (!internal && !seen) {
            w->setProperty(seenMark, true);
            properties(w);
            contents(w);
            for (QAction* a : w->actions()) action(a);
        }
        // The inner parts of these are no controls of the form.
        if (qobject_cast<QComboBox*>(w) || qobject_cast<QAbstractSpinBox*>(w)) return;
        for (QObject* child : w->children()) {
            if (child->isWidgetType()) widget(static_cast<QWidget*>(child), false);
        }
    }

private:
    void action(QAction* a) {
        // An action can sit in several widgets, a menu and a tool bar for instance; the mark has
        // it recorded once.
        if (a->property(seenMark).toBool()) return;
        a->setProperty(seenMark, true);
        remember(a, "text", a->text());
    }

    void properties(QObject* o) {
        const QMetaObject* mo = o->metaObject();
        QList<QByteArray> names;
        for (const char* name : textProperties) names << QByteArray(name);
        // The class information includes that of the base classes, which comes first, so a derived
        // class acts on the list its bases left: it can drop a name they added or add one they
        // dropped.
        for (int i = 0; i < mo->classInfoCount(); ++i) {
            const QMetaClassInfo info = mo->classInfo(i);
            const bool extra = qstrcmp(info.name(), extraTextsInfo) == 0;
            if (!extra && qstrcmp(info.name(), noTextsInfo) != 0) continue;
            for (const QByteArray& name : QByteArray(info.value()).split(' ')) {
                if (name.isEmpty()) continue;
                if (extra && !names.contains(name)) names << name;
                if (!extra) names.removeAll(name);
            }
        }
        for (const QByteArray& name : names) {
            const int index = mo->indexOfProperty(name.constData());
            if (index < 0) continue;
            const QMetaProperty p = mo->property(index);
            if (!p.isWritable() || p.metaType().id() != QMetaType::QString) continue;
            remember(o, name, p.read(o).toString());
        }
    }

    void remember(QObject* o, const QByteArray& name, const QString& source) {
        record_.items.push_back({ItemKind::Property, o, name, 0, QStringList{source}});
        if (!source.isEmpty()) o->setProperty(name.constData(), translated(domain_, source));
    }

    void contents(QWidget* w) {
        if (auto* combo = qobject_cast<QComboBox*>(w)) {
            const QStringList items = comboItems(combo);
            if (items.isEmpty()) return;
            record_.items.push_back({ItemKind::ComboItems, combo, {}, 0, items});
            setComboItems(combo, trAll(domain_, items));
        } else if (auto* list = qobject_cast<QListWidget*>(w)) {
            const QStringList items = listItems(list);
            if (items.isEmpty()) return;
            record_.items.push_back({ItemKind::ListItems, list, {}, 0, items});
            setListItems(list, trAll(domain_, items));
        } else if (qobject_cast<QPlainTextEdit*>(w) || qobject_cast<QTextEdit*>(w)) {
            const QString text = w->property("plainText").toString();
            if (text.isEmpty()) return;
            // Each line is looked up by itself: a text of "a", a blank line and "b" gives three
            // sources, and the empty one comes back empty, so the blank line stays.
            const QStringList lines = text.split(QLatin1Char('\n'));
            record_.items.push_back({ItemKind::Lines, w, {}, 0, lines});
            w->setProperty("plainText", trAll(domain_, lines).join(QLatin1Char('\n')));
        } else if (auto* tabs = qobject_cast<QTabWidget*>(w)) {
            for (int i = 0; i < tabs->count(); ++i) {
                const QString source = tabs->tabText(i);
                if (source.isEmpty()) continue;
                record_.items.push_back({ItemKind::TabText, tabs, {}, i, QStringList{source}});
                tabs->setTabText(i, translated(domain_, source));
            }
        }
    }

    cTranslationRecord& record_;
    QString domain_;
};

void retranslate(const sItem& item, const QString& domain) {
    QObject* o = item.object.data();
    if (!o) return;   // destroyed since
    switch (item.kind) {
    case ItemKind::Property:
        if (!item.sources.first().isEmpty()) o->setProperty(item.property.constData(), translated(domain, item.sources.first()));
        break;
    case ItemKind::ComboItems:
        // The casts rest on the kind, which contents() chose after qobject_cast had checked the
        // class.
        setComboItems(static_cast<QComboBox*>(o), trAll(domain, item.sources));
        break;
    case ItemKind::ListItems:
        setListItems(static_cast<QListWidget*>(o), trAll(domain, item.sources));
        break;
    case ItemKind::Lines:
        o->setProperty("plainText", trAll(domain, item.sources).join(QLatin1Char('\n')));
        break;
    case ItemKind::TabText: {
        auto* tabs = static_cast<QTabWidget*>(o);
        // Tabs may have been removed since; an index past the end is skipped.
        if (item.index < tabs->count()) tabs->setTabText(item.index, translated(domain, item.sources.first()));
        break;
    }
    }
}

}  // namespace

void TranslateComponent(QObject* root, const QString& domain) {
    if (!root) return;
    cTranslationRecord* record = cTranslationRecord::of(root);
    if (!record) record = new cTranslationRecord(root);
    cTranslator translator(*record, domain);
    if (root->isWidgetType()) {
        // The true lets the root through even when it is a TForm; forms nested in it are left out.
        translator.widget(static_cast<QWidget*>(root), true);
    } else {
        translator.object(root);
    }
}

bool RetranslateComponent(QObject* root, const QString& domain) {
    if (!root) return false;
    const cTranslationRecord* record = cTranslationRecord::of(root);
    // False tells the caller that this root was never translated, so there are no sources to start
    // from.
    if (!record) return false;
    for (const sItem& item : record->items) retranslate(item, domain);
    return true;
}
