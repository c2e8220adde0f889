// Seeds: the built-in French demo (stable ids across restarts, so drafts and
// links survive) and a loader for JSON seed files.
#include "Seed.h"

#include "State.h"

#include <QBuffer>
#include <QFile>
#include <QImage>

namespace dev {

namespace {

// Namespace of the name-based ids below. Changing it gives every built-in object a new id, and
// drafts or links kept by clients no longer match.
const QUuid kNamespace(QStringLiteral("{6f1c8a52-3b1e-4c7a-9d2e-5a4b3c2d1e0f}"));

// Writes demo objects straight into a State. Callers name objects by short keys; the helpers
// derive the id from the key, store the object, add it to the matching order list where there is
// one, and hand back the id or a reference for later calls. Keys must be unique within a kind: a
// repeated one would replace the stored object and, for the kinds with an order list, be listed
// twice.
class Builder
{
public:
    explicit Builder(State &st) : st(st), now(QDateTime::currentDateTimeUtc()) {}

    State &st;
    // Read once, so that the relative times in the demo count back from the same moment, however
    // long the seeding takes.
    QDateTime now;

    // A version 5 UUID is a hash of namespace and key, so the same key gives the same id at each
    // start. The helpers put a prefix such as "user:" or "doc:" before the key, which lets a
    // channel and a document share a short name without sharing an id.
    QString id(const QString &key) const
    {
        return QUuid::createUuidV5(kNamespace, key).toString(QUuid::WithoutBraces).toLower();
    }

    // Adds a human user. The key also becomes the local part of the e-mail address, so it should
    // be plain ASCII without spaces.
    QString person(const QString &key, const QString &first, const QString &last, const QString &presence,
                   const QString &emoji = {}, const QString &text = {})
    {
        Actor a;
        a.id = id(QStringLiteral("user:") + key);
        a.firstName = first;
        a.lastName = last;
        a.displayName = first + u' ' + last;
        a.email = key + QStringLiteral("@atelier-lumen.fr");
        a.presence = presence;
        a.statusEmoji = emoji;
        a.statusText = text;
        st.actors.insert(a.id, a);
        st.actorOrder << a.id;
        return a.id;
    }

    // Adds an agent to the same actor table as the people; the agent flag tells them apart. The
    // name fills firstName as well as displayName, while last name and e-mail stay empty.
    QString agent(const QString &key, const QString &name, const QString &model, const QString &description,
                  const QStringList &tools)
    {
        Actor a;
        a.id = id(QStringLiteral("agent:") + key);
        a.agent = true;
        a.displayName = name;
        a.firstName = name;
        a.model = model;
        a.description = description;
        a.tools = QJsonArray::fromStringList(tools);
        a.presence = QStringLiteral("online");
        st.actors.insert(a.id, a);
        st.actorOrder << a.id;
        return a.id;
    }

    // Stores a channel and returns a reference to the stored copy. members holds pairs of actor id
    // and role. The reference points into a QHash, where adding another channel may move the
    // entries, so finish with one channel before creating the next.
    Channel &channel(const QString &key, const QString &name, const QString &type, const QString &creator,
                     const QList<QPair<QString, QString>> &members, const QString &description = {},
                     const QString &topic = {}, int daysAgo = 60)
    {
        Channel c;
        c.id = id(QStringLiteral("channel:") + key);
        c.name = name;
        c.channelType = type;
        c.creatorId = creator;
        c.description = description;
        c.topic = topic;
        c.createdAt = isoTime(now.addDays(-daysAgo));
        for (const auto &m : members) {
            Membership ms;
            ms.role = m.second;
            c.members.insert(m.first, ms);
        }
        // The id is copied first because c is moved from in the next line, after which c.id can no
        // longer be relied on.
        const QString cid = c.id;
        st.channels.insert(cid, std::move(c));
        st.channelOrder << cid;
        return st.channels[cid];
    }

    // Appends a message dated minutesAgo before the common start time. Its id comes from the
    // channel and its position there: the first gets ":msg:0", the next ":msg:1". A message
    // inserted in the middle therefore shifts the ids of those after it, while one added at the
    // end leaves them alone. Pages follow this position too, not createdAt.
    Message &msg(Channel &c, const QString &sender, const QString &content, qint64 minutesAgo,
                 const QString &parentId = {}, const QString &type = QStringLiteral("text"))
    {
        Message m;
        m.id = id(c.id + QStringLiteral(":msg:") + QString::number(c.messages.size()));
        m.senderId = sender;
        m.content = content;
        m.parentId = parentId;
        m.messageType = type;
        m.createdAt = isoTime(now.addSecs(-minutesAgo * 60));
        // Returns the mentioned actors and fills the mentioned documents through the pointer. The
        // activity list at the end of seedDemo depends on the actor ids found here.
        m.mentionedActorIds = st.parseMentions(content, &m.mentionedDocumentIds);
        return st.appendMessage(c, std::move(m));
    }

    // The user has read everything except the last `unread` top-level messages of others.
    void readAllBut(Channel &c, const QString &user, int unread)
    {
        // Walks back from the newest message and marks the first one met after enough unread have
        // been counted. For the senders other, me, other, other and unread 2, indexes 3 and 2 are
        // counted and index 1 becomes the last one read. With unread 0 that is the newest message.
        // If the channel runs out first, no marker is set.
        int left = unread;
        for (int i = int(c.messages.size()) - 1; i >= 0; --i) {
            const Message &m = c.messages[size_t(i)];
            if (left == 0) {
                // The user must already be a member: operator[] would otherwise quietly add a
                // membership with a default role.
                c.members[user].lastReadMessageId = m.id;
                c.members[user].lastReadAt = m.createdAt;
                return;
            }
            // Replies and the user's own messages are passed over without being counted, so more
            // messages than the number asked for can lie after the marker.
            if (m.parentId.isEmpty() && m.senderId != user)
                --left;
        }
    }

    // Appends without looking for an entry with the same emoji, so pass the actors of one emoji in
    // a single call.
    void react(Message &m, const QString &emoji, const QStringList &actors) { m.reactions.push_back(Reaction{emoji, actors}); }

    // Keeps the bytes in memory and returns the id, which a message then lists in attachmentIds;
    // the upload itself knows nothing of the message.
    QString upload(const QString &key, const QString &name, const QString &type, const QByteArray &data, const QString &by)
    {
        Upload u;
        u.id = id(QStringLiteral("upload:") + key);
        u.name = name;
        u.contentType = type;
        u.data = data;
        u.uploaderId = by;
        u.createdAt = isoTime(now);
        st.uploads.insert(u.id, u);
        return u.id;
    }

    QString folder(const QString &key, const QString &name, const QString &kind, const QString &parent = {})
    {
        // Filled by position, so the order here must follow the fields of Folder. An empty parent
        // puts the folder at the top level; otherwise it is the id returned by an earlier call.
        Folder f{id(QStringLiteral("folder:") + key), name, kind, parent};
        st.folders.insert(f.id, f);
        st.folderOrder << f.id;
        return f.id;
    }

    // path is stored as given and not worked out from folderId, so a caller who moves a document
    // has to change both. content is the text of the demo document, whatever the content type
    // says.
    QString document(const QString &key, const QString &name, const QString &folderId, const QString &path,
                     const QString &type, const QString &content)
    {
        Document d;
        d.id = id(QStringLiteral("doc:") + key);
        d.name = name;
        d.folderId = folderId;
        d.path = path;
        d.contentType = type;
        d.content = content;
        // Does not match the length of content: the 22 bytes of "Budget 2026 par poste." give 22 *
        // 37 + 2048 = 2862.
        d.size = content.toUtf8().size() * 37 + 2048; // looks like a real office file
        st.documents.insert(d.id, d);
        st.documentOrder << d.id;
        return d.id;
    }
};

// Draws a diagonal gradient from the top left colour to the bottom right one and returns it as PNG
// bytes, so the demo needs no image files.
QByteArray picture(int w, int h, QRgb from, QRgb to)
{
    QImage img(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            // The mean of the two relative positions, 0 at the top left and just under 1 at the
            // bottom right. The casts matter, since whole-number division would give 0 for each
            // pixel.
            const double t = (double(x) / w + double(y) / h) / 2.0;
            // Mixes one colour channel and drops the fraction: halfway between 255 and 220 it
            // gives 237.5, stored as 237.
            auto mix = [t](int a, int b) { return int(a + (b - a) * t); };
            img.setPixel(x, y, qRgb(mix(qRed(from), qRed(to)), mix(qGreen(from), qGreen(to)), mix(qBlue(from), qBlue(to))));
        }
    }
    QByteArray out;
    // The buffer writes into out, which therefore has to live as long as the buffer does.
    QBuffer buf(&out);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "PNG");
    return out;
}

// Builds a one-page PDF of 595 by 842 points, the size of A4, with the title near the top; PDF
// measures from the bottom left, hence the height of 760. The title goes into a PDF string in
// parentheses as it stands, so it must hold no backslash or unpaired parenthesis.
QByteArray tinyPdf(const QString &title)
{
    // Latin-1 gives one byte per character. Characters beyond it would be lost, so titles should
    // keep to that set.
    const QByteArray t = title.toLatin1();
    return "%PDF-1.4\n1 0 obj<</Type/Catalog/Pages 2 0 R>>endobj\n2 0 obj<</Type/Pages/Kids[3 0 R]/Count 1>>endobj\n"
           "3 0 obj<</Type/Page/Parent 2 0 R/MediaBox[0 0 595 842]/Contents 4 0 R/Resources<</Font<</F1 5 0 R>>>>>>endobj\n"
           "4 0 obj<</Length 60>>stream\nBT /F1 24 Tf 72 760 Td (" + t + ") Tj ET\nendstream endobj\n"
           "5 0 obj<</Type/Font/Subtype/Type1/BaseFont/Helvetica>>endobj\ntrailer<</Root 1 0 R>>\n%%EOF\n";
}

// Writes a mention in the form @[name](id). Documents are mentioned as +[name](id), which the
// texts below spell out by hand.
QString at(const Actor &a) { return QStringLiteral("@[%1](%2)").arg(a.displayName, a.id); }

} // namespace

// Fills a State with the built-in demo. The order matters: actors, then folders and documents,
// then channels with their messages, projects and missions, and the activity list last, since it
// is gathered from the finished messages. It expects an empty State, because the order lists are
// appended to and not cleared first.
void seedDemo(State &st)
{
    Builder b(st);
    const QString me = b.person(QStringLiteral("camille.durand"), QStringLiteral("Camille"), QStringLiteral("Durand"),
                                QStringLiteral("offline"));
    // The authorisation page signs this user in unless the test control has named another.
    st.demoUserId = me;
    const QString julien = b.person(QStringLiteral("julien.moreau"), QStringLiteral("Julien"), QStringLiteral("Moreau"),
                                    QStringLiteral("online"), QStringLiteral("🏠"), QStringLiteral("En télétravail"));
    const QString sophie = b.person(QStringLiteral("sophie.lefevre"), QStringLiteral("Sophie"), QStringLiteral("Lefèvre"),
                                    QStringLiteral("away"));
    const QString thomas = b.person(QStringLiteral("thomas.bernard"), QStringLiteral("Thomas"), QStringLiteral("Bernard"),
                                    QStringLiteral("online"));
    const QString lea = b.person(QStringLiteral("lea.martin"), QStringLiteral("Léa"), QStringLiteral("Martin"),
                                 QStringLiteral("offline"));
    const QString hugo = b.person(QStringLiteral("hugo.petit"), QStringLiteral("Hugo"), QStringLiteral("Petit"),
                                  QStringLiteral("online"), QStringLiteral("🌴"), QStringLiteral("En congés jusqu'à lundi"));
    const QString nadia = b.person(QStringLiteral("nadia.benali"), QStringLiteral("Nadia"), QStringLiteral("Benali"),
                                   QStringLiteral("online"), QStringLiteral("🎧"), QStringLiteral("Concentrée"));
    // The tool names given to an agent are plain strings, stored as a JSON array on the actor.
    const QString atlas = b.agent(QStringLiteral("atlas"), QStringLiteral("Atlas"), QStringLiteral("lumen-pro-2"),
                                  QStringLiteral("Assistant généraliste : recherche, synthèse, code et suivi de projets."),
                                  {QStringLiteral("recherche_web"), QStringLiteral("lecture_documents"), QStringLiteral("tableur"),
                                   QStringLiteral("execution_code")});
    const QString plume = b.agent(QStringLiteral("plume"), QStringLiteral("Plume"), QStringLiteral("lumen-redaction-1"),
                                  QStringLiteral("Rédactrice : articles, courriels, comptes rendus et relectures."),
                                  {QStringLiteral("lecture_documents"), QStringLiteral("correcteur")});
    const QString vigie = b.agent(QStringLiteral("vigie"), QStringLiteral("Vigie"), QStringLiteral("lumen-pro-2"),
                                  QStringLiteral("Veille et analyse : concurrence, marchés, signaux faibles."),
                                  {QStringLiteral("recherche_web"), QStringLiteral("navigateur"), QStringLiteral("tableur")});
    // Both references point into the actor hash, so they are taken after the last actor has been
    // added; a later insertion could move the entries.
    const Actor &A = st.actors[atlas];
    const Actor &Me = st.actors[me];

    // Documents first: messages mention some of them.
    const QString wsProduit = b.folder(QStringLiteral("ws-produit"), QStringLiteral("Espace Produit"), QStringLiteral("workspace"));
    const QString wsMarketing = b.folder(QStringLiteral("ws-marketing"), QStringLiteral("Marketing"), QStringLiteral("workspace"));
    // The parent has to be created first, since its id is passed on here.
    const QString fSpecs = b.folder(QStringLiteral("specs"), QStringLiteral("Spécifications"), QStringLiteral("folder"), wsProduit);
    const QString fCr = b.folder(QStringLiteral("cr"), QStringLiteral("Comptes rendus"), QStringLiteral("folder"), wsProduit);
    const QString fCamp = b.folder(QStringLiteral("campagnes"), QStringLiteral("Campagnes"), QStringLiteral("folder"), wsMarketing);
    // The id is kept because messages below mention this document. Where no message does, the
    // result of document() is dropped.
    const QString docCdc = b.document(QStringLiteral("cdc"), QStringLiteral("Cahier des charges v3.pdf"), fSpecs,
                                      QStringLiteral("Espace Produit/Spécifications"), QStringLiteral("application/pdf"),
                                      QStringLiteral("Cahier des charges de la refonte du site : objectifs, périmètre, planning."));
    b.document(QStringLiteral("parcours"), QStringLiteral("Parcours utilisateur.md"), fSpecs, QStringLiteral("Espace Produit/Spécifications"),
               QStringLiteral("text/markdown"), QStringLiteral("Parcours d'inscription, de commande et de support."));
    const QString docCr = b.document(QStringLiteral("cr-1112"), QStringLiteral("Compte rendu du 12 novembre.md"), fCr,
                                     QStringLiteral("Espace Produit/Comptes rendus"), QStringLiteral("text/markdown"),
                                     QStringLiteral("Décisions : lancement reporté au 15 janvier, budget validé."));
    b.document(QStringLiteral("cr-2611"), QStringLiteral("Compte rendu du 26 novembre.md"), fCr, QStringLiteral("Espace Produit/Comptes rendus"),
               QStringLiteral("text/markdown"), QStringLiteral("Points ouverts : accessibilité, traductions, hébergement."));
    b.document(QStringLiteral("brief"), QStringLiteral("Brief campagne de printemps.docx"), fCamp, QStringLiteral("Marketing/Campagnes"),
               QStringLiteral("application/vnd.openxmlformats-officedocument.wordprocessingml.document"),
               QStringLiteral("Cible, message clé, canaux et calendrier de la campagne de printemps."));
    b.document(QStringLiteral("charte"), QStringLiteral("Charte graphique 2026.pdf"), wsMarketing, QStringLiteral("Marketing"),
               QStringLiteral("application/pdf"), QStringLiteral("Couleurs, typographies, logo et règles d'usage."));
    b.document(QStringLiteral("budget"), QStringLiteral("Budget prévisionnel.xlsx"), wsProduit, QStringLiteral("Espace Produit"),
               QStringLiteral("application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"),
               QStringLiteral("Budget 2026 par poste."));

    // 1. général
    {
        // Roles are plain text. The route that deletes messages gives "owner" and "admin" the
        // right to remove messages of others.
        Channel &c = b.channel(QStringLiteral("general"), QStringLiteral("général"), QStringLiteral("public"), julien,
                               {{julien, "owner"}, {me, "member"}, {sophie, "member"}, {thomas, "admin"}, {lea, "member"},
                                {hugo, "member"}, {nadia, "member"}, {atlas, "member"}},
                               QStringLiteral("Discussions générales de l'Atelier Lumen"), QStringLiteral("Bienvenue ! Soyez bienveillants ☀️"), 400);
        const QStringList lines{
            QStringLiteral("Bonjour à tous ! Le café est prêt au deuxième étage ☕"),
            QStringLiteral("Quelqu'un a vu le chargeur de l'écran de la salle Lumière ?"),
            QStringLiteral("Rappel : la réunion d'équipe est décalée à 14 h."),
            QStringLiteral("Merci pour le gâteau d'hier, il était délicieux !"),
            QStringLiteral("Le wifi invité a un nouveau mot de passe, demandez à l'accueil."),
            QStringLiteral("Qui est partant pour un déjeuner au restaurant libanais vendredi ?"),
            QStringLiteral("J'ai mis à jour le planning des congés de décembre."),
            QStringLiteral("Pensez à remplir le sondage sur les locaux avant jeudi."),
        };
        const QStringList people{julien, sophie, thomas, lea, hugo, nadia, me};
        // Seven senders and eight lines have no common factor, so the 56 rounds pair each sender
        // with each line exactly once. The times run from 8640 minutes ago, six days, to 940
        // minutes ago in steps of 140, which leaves room for the recent messages below.
        for (int i = 0; i < 56; ++i)
            b.msg(c, people[i % people.size()], lines[i % lines.size()], 60 * 24 * 6 - i * 140);
        // The first generated message is turned into the welcome text. Its mentions were read from
        // the old text and are not read again, so a mention written here would not be recorded.
        Message &welcome = c.messages.front();
        welcome.content = QStringLiteral("# Bienvenue dans **#général** 👋\n\nIci on partage les nouvelles de l'atelier. "
                                         "Les annonces officielles vont dans #annonces.");
        welcome.pinned = true;
        welcome.pinnedAt = welcome.createdAt;
        // Picked by position, so a change to the order of the generated lines moves these
        // reactions to another text.
        b.react(c.messages[3], QStringLiteral("🎉"), {sophie, thomas, me});
        b.react(c.messages[3], QStringLiteral("👍"), {lea});
        b.msg(c, thomas, QStringLiteral("Le nouveau site de démonstration est en ligne, vos retours sont les bienvenus !"), 50);
        // The mention of the demo user here also becomes an entry in the activity list built at
        // the end.
        b.msg(c, sophie, QStringLiteral("%1 tu pourras jeter un œil aux textes de la page d'accueil ?").arg(at(Me)), 35);
        b.msg(c, nadia, QStringLiteral("Superbe travail, bravo à toute l'équipe 👏"), 12);
        // Matches the three messages just added, which come from other people; the marker lands on
        // the last generated one.
        b.readAllBut(c, me, 3);
    }
    // 2. annonces
    {
        // The demo user is an admin here, not an owner, and so may delete messages of others in
        // this channel too.
        Channel &c = b.channel(QStringLiteral("annonces"), QStringLiteral("annonces"), QStringLiteral("public"), thomas,
                               {{thomas, "owner"}, {me, "admin"}, {julien, "member"}, {sophie, "member"}, {lea, "member"},
                                {hugo, "member"}, {nadia, "member"}},
                               QStringLiteral("Annonces officielles : une information par message"), {}, 380);
        // The reference is used up before the next message is appended, and the other blocks do
        // the same, so nothing depends on it surviving the growth of the list.
        Message &m1 = b.msg(c, thomas, QStringLiteral("📣 **Séminaire d'équipe** les 22 et 23 janvier à Annecy. "
                                                      "Inscriptions avant le 20 décembre."), 60 * 24 * 10);
        m1.pinned = true;
        // pinnedAt is set together with pinned, as these fields are written directly and not
        // through setPinned.
        m1.pinnedAt = m1.createdAt;
        // The id in parentheses makes the link; the name in brackets is just text and has to be
        // kept equal to the document's name by hand.
        b.msg(c, me, QStringLiteral("Nouvelle mutuelle à partir du 1er janvier : les détails sont dans +[Compte rendu du 12 novembre.md](%1).")
                         .arg(docCr), 60 * 24 * 7);
        Message &m3 = b.msg(c, thomas, QStringLiteral("Les bureaux seront fermés du 24 décembre au 1er janvier inclus. 🎄"), 60 * 24 * 2);
        m3.pinned = true;
        m3.pinnedAt = m3.createdAt;
        b.react(m3, QStringLiteral("❤️"), {julien, sophie, lea, nadia});
        b.readAllBut(c, me, 0);
    }
    // 3. support-clients: the busy one, for paging and performance.
    {
        Channel &c = b.channel(QStringLiteral("support"), QStringLiteral("support-clients"), QStringLiteral("public"), nadia,
                               {{nadia, "owner"}, {me, "member"}, {julien, "member"}, {hugo, "member"}, {lea, "member"},
                                {atlas, "member"}},
                               QStringLiteral("Tickets clients et escalades"), QStringLiteral("Délai de réponse cible : 4 h ouvrées"), 200);
        const QStringList people{nadia, julien, hugo, lea, me};
        const QStringList clients{QStringLiteral("Boulangerie Martin"), QStringLiteral("Cabinet Roux"), QStringLiteral("Garage du Lac"),
                                  QStringLiteral("Librairie Vauban"), QStringLiteral("Hôtel des Arts"), QStringLiteral("Pharmacie Centrale")};
        const QStringList templates{
            QStringLiteral("Ticket n°%1 (%2) : impossible de se connecter depuis ce matin."),
            QStringLiteral("Ticket n°%1 (%2) : la facture de novembre n'apparaît pas."),
            QStringLiteral("Je prends le ticket n°%1 pour %2."),
            QStringLiteral("Ticket n°%1 résolu, %2 confirme que tout fonctionne ✅"),
            QStringLiteral("Relance envoyée à %2 pour le ticket n°%1."),
            QStringLiteral("Ticket n°%1 : %2 demande un export **CSV** de ses commandes."),
            QStringLiteral("Escalade du ticket n°%1 (%2) vers l'équipe technique."),
        };
        // Large enough for paging to matter: with the largest page of 200 it takes 21 requests to
        // reach the first message, with the default of 50 it takes 84.
        const int total = 4200;
        for (int i = 0; i < total; ++i) {
            // arg() replaces the lowest number left, not the first marker in the text, so a
            // template may name %2 before %1. For i = 4 it takes template 4, ticket 10004 and
            // client 4 / 3 = 1.
            const QString text = templates[i % templates.size()].arg(10000 + i).arg(clients[(i / 3) % clients.size()]);
            // The i / 5 shifts the order of the senders by one after each five messages: 0, 2, 4,
            // 1, 3, then 1, 3, 0, 2, 4. The times go from 29405 minutes ago, about 20 days, to 12
            // minutes ago, one message every 7 minutes.
            Message &m = b.msg(c, people[(i * 7 + i / 5) % people.size()], text, qint64(total - i) * 7 + 5);
            // Gives a reaction to 44 of the messages, from i = 0 to i = 4171. Those sent by the
            // demo user, such as i = 970, show up in the activity list.
            if (i % 97 == 0)
                b.react(m, QStringLiteral("👀"), {julien});
        }
        // Message 4180, sent 20 * 7 + 5 = 145 minutes ago, so the replies at 100 and 95 minutes
        // come after it. The id is copied because more messages are appended next.
        const QString parent = c.messages[size_t(total - 20)].id;
        b.msg(c, julien, QStringLiteral("J'ai regardé, c'est un souci de cache côté navigateur."), 100, parent);
        b.msg(c, nadia, QStringLiteral("Merci, je préviens le client."), 95, parent);
        // The two replies at the end are not counted, nor are the demo user's own messages. Twelve
        // from others reach back to index 4185, so the marker lands on 4184 and fifteen top-level
        // messages follow it.
        b.readAllBut(c, me, 12);
    }
    // 4. design: attachments and reactions.
    {
        Channel &c = b.channel(QStringLiteral("design"), QStringLiteral("design"), QStringLiteral("public"), sophie,
                               {{sophie, "owner"}, {me, "member"}, {lea, "member"}, {thomas, "member"}},
                               QStringLiteral("Maquettes, illustrations et retours visuels"), QStringLiteral("Sprint 14 : page d'accueil"), 150);
        b.msg(c, sophie, QStringLiteral("Voici les premières pistes pour la page d'accueil."), 60 * 30);
        Message &m1 = b.msg(c, sophie, QStringLiteral("Piste A (dégradé chaud) et piste B (froid) :"), 60 * 29);
        // upload() stores the file and returns its id, so the message just lists ids, in the order
        // in which they are added here.
        m1.attachmentIds << b.upload(QStringLiteral("piste-a"), QStringLiteral("piste-a.png"), QStringLiteral("image/png"),
                                     picture(480, 300, qRgb(255, 170, 80), qRgb(220, 60, 90)), sophie)
                         << b.upload(QStringLiteral("piste-b"), QStringLiteral("piste-b.png"), QStringLiteral("image/png"),
                                     picture(480, 300, qRgb(70, 130, 230), qRgb(40, 200, 180)), sophie);
        b.react(m1, QStringLiteral("😍"), {lea, me});
        b.react(m1, QStringLiteral("👍"), {thomas});
        Message &m2 = b.msg(c, lea, QStringLiteral("Je préfère la piste A. J'ai annoté la charte :"), 60 * 20);
        // The title has no accent although the file name does; it is the title that goes through
        // the Latin-1 conversion in tinyPdf.
        m2.attachmentIds << b.upload(QStringLiteral("charte-annotee"), QStringLiteral("charte-annotée.pdf"), QStringLiteral("application/pdf"),
                                     tinyPdf(QStringLiteral("Charte annotee")), lea);
        Message &m3 = b.msg(c, thomas, QStringLiteral("Les textes provisoires sont ici :"), 60 * 5);
        // Converted to UTF-8 because uploads hold bytes, while document content is kept as a
        // QString.
        m3.attachmentIds << b.upload(QStringLiteral("textes"), QStringLiteral("textes-accueil.txt"), QStringLiteral("text/plain"),
                                     QStringLiteral("Titre : Votre atelier, enfin simple.\nSous-titre : ...\n").toUtf8(), thomas);
        b.msg(c, me, QStringLiteral("Va pour la piste A ! On en parle demain avec +[Cahier des charges v3.pdf](%1) sous les yeux.").arg(docCdc), 60 * 4);
        // With 0 the newest message is marked as read whoever sent it, so the channel starts
        // without unread messages.
        b.readAllBut(c, me, 0);
    }
    // 5. direction (private, owned by the demo user)
    {
        // The demo user owns this channel, so it can be used to try actions that need the owner
        // role.
        Channel &c = b.channel(QStringLiteral("direction"), QStringLiteral("direction"), QStringLiteral("private"), me,
                               {{me, "owner"}, {thomas, "admin"}, {julien, "member"}},
                               QStringLiteral("Comité de direction"), QStringLiteral("Budget 2026"), 300);
        b.msg(c, me, QStringLiteral("Ordre du jour de lundi :\n\n1. Budget 2026\n2. Recrutements\n3. Séminaire"), 60 * 50);
        b.msg(c, thomas, QStringLiteral("Je prépare les chiffres du budget pour dimanche soir."), 60 * 48);
        b.msg(c, julien, QStringLiteral("Pour les recrutements, deux profils très intéressants en développement."), 60 * 47);
        // A long thread started by the demo user, for paging through replies.
        const QString longThread =
            b.msg(c, me, QStringLiteral("Suivi du budget 2026 : vos remarques ici, une par poste."), 60 * 46).id;
        const QStringList posts{QStringLiteral("logiciels"), QStringLiteral("déplacements"), QStringLiteral("formation"),
                                QStringLiteral("matériel"), QStringLiteral("locaux")};
        // At the default page size of 50 the 130 replies take three pages, of 50, 50 and 30. They
        // start one minute after the parent and follow every five minutes, the last one 2114
        // minutes ago. Beyond 552 replies the formula would give dates in the future.
        for (int i = 0; i < 130; ++i)
            b.msg(c, i % 2 ? thomas : julien,
                  QStringLiteral("Remarque n°%1 sur le poste %2 : à revoir à la baisse.").arg(i + 1).arg(posts[i % posts.size()]),
                  60 * 46 - 1 - i * 5, longThread);
        // The newest message here is a reply; with 0 the marker is put on it all the same.
        b.readAllBut(c, me, 0);
    }
    // 6. équipe-produit: a thread and an unread mention.
    {
        Channel &c = b.channel(QStringLiteral("produit"), QStringLiteral("équipe-produit"), QStringLiteral("private"), julien,
                               {{julien, "owner"}, {me, "member"}, {sophie, "member"}, {thomas, "member"}, {atlas, "member"}},
                               QStringLiteral("Feuille de route et priorités du produit"), QStringLiteral("Version 2.4 en préparation"), 250);
        Message &root = b.msg(c, julien, QStringLiteral("On garde l'export PDF dans la version 2.4 ?"), 60 * 26);
        // The id is copied at once, since the three replies below are appended to the same list
        // that holds root.
        const QString rootId = root.id;
        b.msg(c, sophie, QStringLiteral("Oui, c'est la demande n°1 des clients."), 60 * 25, rootId);
        b.msg(c, thomas, QStringLiteral("D'accord, mais sans la mise en page avancée."), 60 * 25 - 10, rootId);
        b.msg(c, me, QStringLiteral("Validé pour moi."), 60 * 24, rootId);
        // The empty parentId is spelled out because the message type comes after it; the text is a
        // top-level message.
        b.msg(c, atlas, QStringLiteral("J'ai résumé les retours clients sur l'export :\n\n- **42 %** demandent le PDF\n"
                                       "- 18 % demandent le tableur\n\n```\nexport --format pdf --simple\n```"),
              60 * 20, {}, QStringLiteral("agent_response"));
        b.msg(c, sophie, QStringLiteral("%1 peux-tu valider la liste des fonctionnalités avant vendredi ?").arg(at(Me)), 90);
        // Mentions an agent, so it adds nothing to the activity list, which is gathered for the
        // demo user alone.
        b.msg(c, julien, QStringLiteral("Et %1, pourrais-tu chiffrer l'export ?").arg(at(A)), 60);
        b.msg(c, atlas, QStringLiteral("Estimation : **3 jours** de développement et 1 jour de tests."), 59, {},
              QStringLiteral("agent_response"));
        // Counts the last three messages, one of them from the agent: agents count as others like
        // people do. The marker lands on the agent's summary of customer feedback.
        b.readAllBut(c, me, 3);
    }
    // 7. recrutement: public, the demo user is not a member.
    {
        // There is no call of readAllBut in this block: it would write to members[me] and so make
        // the demo user a member. As things stand, posting here is refused with 403 by memberOf.
        Channel &c = b.channel(QStringLiteral("recrutement"), QStringLiteral("recrutement"), QStringLiteral("public"), julien,
                               {{julien, "owner"}, {lea, "member"}},
                               QStringLiteral("Offres d'emploi et cooptation"), {}, 90);
        b.msg(c, julien, QStringLiteral("Nous recrutons un·e développeur·se C++ confirmé·e. Parlez-en autour de vous !"), 60 * 72);
        b.msg(c, lea, QStringLiteral("J'ai partagé l'annonce sur le réseau de l'école."), 60 * 70);
    }
    // 8-11. direct conversations
    {
        // The name of a direct conversation stays empty; the message search, for one, takes it
        // from channelJson for the user who asks.
        Channel &c = b.channel(QStringLiteral("dm-julien"), {}, QStringLiteral("direct"), julien, {{julien, "member"}, {me, "member"}}, {}, {}, 200);
        b.msg(c, julien, QStringLiteral("Salut Camille, tu as deux minutes pour le budget ?"), 60 * 3);
        b.msg(c, me, QStringLiteral("Oui, je t'appelle après ma réunion."), 60 * 3 - 5);
        b.msg(c, julien, QStringLiteral("Super, merci !"), 40);
        b.msg(c, julien, QStringLiteral("Au fait, j'ai envoyé le fichier sur le drive."), 38);
        // Counts the last two messages, so the marker lands on the demo user's own answer before
        // them.
        b.readAllBut(c, me, 2);
    }
    {
        Channel &c = b.channel(QStringLiteral("dm-sophie"), {}, QStringLiteral("direct"), me, {{sophie, "member"}, {me, "member"}}, {}, {}, 180);
        b.msg(c, me, QStringLiteral("Merci pour les maquettes, elles sont superbes."), 60 * 30);
        b.msg(c, sophie, QStringLiteral("Avec plaisir 😊 Je t'envoie la version finale lundi."), 60 * 29);
        b.readAllBut(c, me, 0);
    }
    {
        Channel &c = b.channel(QStringLiteral("dm-atlas"), {}, QStringLiteral("direct"), me, {{atlas, "member"}, {me, "member"}}, {}, {}, 120);
        b.msg(c, me, QStringLiteral("Atlas, peux-tu me résumer le compte rendu du 12 novembre ?"), 60 * 8);
        // The form of arg() with two values fills both markers in one pass, so a percent sign in
        // the name from at() could not be taken for a marker.
        b.msg(c, atlas, QStringLiteral("Voici le résumé de +[Compte rendu du 12 novembre.md](%1) :\n\n"
                                       "1. **Lancement** reporté au 15 janvier\n2. **Budget** validé\n3. Prochaine réunion le 26 novembre\n\n"
                                       "> Action : %2 doit envoyer le planning mis à jour.")
                         .arg(docCr, at(st.actors[julien])),
              60 * 8 - 1, {}, QStringLiteral("agent_response"));
        b.msg(c, me, QStringLiteral("Parfait, merci !"), 60 * 8 - 3);
        b.readAllBut(c, me, 0);
    }
    {
        // A direct conversation is not limited to two people: this one has three members and the
        // same channel type.
        Channel &c = b.channel(QStringLiteral("dm-groupe"), {}, QStringLiteral("direct"), thomas,
                               {{thomas, "member"}, {lea, "member"}, {me, "member"}}, {}, {}, 100);
        b.msg(c, thomas, QStringLiteral("On se fait un point sur le séminaire demain matin ?"), 60 * 6);
        b.msg(c, lea, QStringLiteral("9 h 30 me va bien."), 60 * 5);
        b.readAllBut(c, me, 1);
    }
    // 12. project channel with an active project and a history.
    {
        Channel &c = b.channel(QStringLiteral("projet-refonte"), QStringLiteral("refonte-site"), QStringLiteral("project"), me,
                               {{me, "owner"}, {atlas, "member"}, {sophie, "member"}},
                               QStringLiteral("Refonte complète du site vitrine"), {}, 40);
        b.msg(c, me, QStringLiteral("Atlas, on lance la refonte du site selon +[Cahier des charges v3.pdf](%1).").arg(docCdc), 60 * 24 * 5);
        b.msg(c, atlas, QStringLiteral("Projet démarré. Je vous tiens au courant ticket par ticket."), 60 * 24 * 5 - 2, {},
              QStringLiteral("agent_response"));
        // A message built from blocks; the short content stays beside them as plain text, and the
        // search looks at content, not at blocks.
        Message &status = b.msg(c, atlas, QStringLiteral("Point d'étape du projet"), 60 * 4, {}, QStringLiteral("system"));
        // The actions block is the one with a blockId, by which the interactions route finds it;
        // answering it deletes the whole message. The figures 2 and 6 are written by hand and
        // match the tickets created below, two of six done, so change them together.
        status.blocks = QJsonArray{
            QJsonObject{{"type", "header"}, {"text", "Point d'étape : semaine 2"}},
            QJsonObject{{"type", "section"}, {"text", "**Intégration** en cours, *tests* à venir"}, {"icon", "loader"},
                        {"fields", QJsonArray{QJsonObject{{"text", "6 tickets"}}, QJsonObject{{"label", "2 terminés"}}}}},
            QJsonObject{{"type", "progress"}, {"done", 2}, {"total", 6}},
            QJsonObject{{"type", "divider"}},
            QJsonObject{{"type", "collapsible"}, {"title", "Détail des pages intégrées"},
                        {"content", "- Accueil ✅\n- Services (en cours)\n- Contact (à faire)"}},
            QJsonObject{{"type", "context"}, {"elements", QJsonArray{QJsonObject{{"text", "Mis à jour par Atlas"}, {"icon", "clock"}},
                                                                      QJsonObject{{"text", "Projet refonte"}, {"icon", "tag"}}}}},
            QJsonObject{{"type", "actions"}, {"blockId", b.id(QStringLiteral("block:etape"))},
                        {"elements", QJsonArray{QJsonObject{{"actionId", "relancer"}, {"text", "Relancer l'équipe"}, {"style", "primary"}},
                                                QJsonObject{{"actionId", "plus_tard"}, {"text", "Plus tard"}}}}}};
        // Names the ticket below whose status is "awaiting_human"; the title is repeated as text,
        // with no link between the two.
        b.msg(c, atlas, QStringLiteral("Le ticket **Maquettes responsive** attend votre validation."), 60 * 3, {},
              QStringLiteral("agent_response"));
        b.readAllBut(c, me, 1);
        Project p;
        p.id = b.id(QStringLiteral("project:refonte"));
        p.channelId = c.id;
        p.label = QStringLiteral("Refonte du site vitrine");
        p.status = QStringLiteral("in_progress");
        p.agentId = atlas;
        // Appends to p through the captured reference, in the order of the calls. p is copied into
        // the State further down, so a ticket added after that would not reach the stored project.
        auto ticket = [&](const QString &key, const QString &title, const QString &status, const QString &who,
                          const QJsonArray &subtasks = {}) {
            Ticket t;
            t.id = b.id(QStringLiteral("ticket:") + key);
            t.title = title;
            t.status = status;
            t.assigneeType = who;
            t.subtasks = subtasks;
            p.tickets.push_back(t);
        };
        ticket(QStringLiteral("t1"), QStringLiteral("Audit du site actuel"), QStringLiteral("done"), QStringLiteral("agent"));
        // The subtask ids come from bare keys without a prefix, so "st1" and the like must not be
        // used again for another object.
        ticket(QStringLiteral("t2"), QStringLiteral("Arborescence et contenus"), QStringLiteral("done"), QStringLiteral("agent"),
               QJsonArray{QJsonObject{{"id", b.id("st1")}, {"title", "Plan du site"}, {"status", "done"}},
                          QJsonObject{{"id", b.id("st2")}, {"title", "Textes des pages clés"}, {"status", "done"}}});
        ticket(QStringLiteral("t3"), QStringLiteral("Maquettes responsive"), QStringLiteral("awaiting_human"), QStringLiteral("human"));
        // Its subtasks are in three different states, while the ticket has a status of its own
        // that is not worked out from them.
        ticket(QStringLiteral("t4"), QStringLiteral("Intégration des pages"), QStringLiteral("in_progress"), QStringLiteral("agent"),
               QJsonArray{QJsonObject{{"id", b.id("st3")}, {"title", "Accueil"}, {"status", "done"}},
                          QJsonObject{{"id", b.id("st4")}, {"title", "Services"}, {"status", "in_progress"}},
                          QJsonObject{{"id", b.id("st5")}, {"title", "Contact"}, {"status", "open"}}});
        ticket(QStringLiteral("t5"), QStringLiteral("Tests d'accessibilité"), QStringLiteral("blocked"), QStringLiteral("agent"));
        ticket(QStringLiteral("t6"), QStringLiteral("Mise en ligne"), QStringLiteral("open"), QStringLiteral("agent"));
        st.projects.insert(p.id, p);
        Project old;
        old.id = b.id(QStringLiteral("project:audit-seo"));
        old.channelId = c.id;
        old.label = QStringLiteral("Audit SEO préliminaire");
        old.status = QStringLiteral("completed");
        old.agentId = atlas;
        old.completedAt = isoTime(b.now.addDays(-12));
        // Four finished tickets with ids from "seo-0" on, while the titles count from 1, hence i +
        // 1.
        for (int i = 0; i < 4; ++i)
            old.tickets.push_back(Ticket{b.id(QStringLiteral("seo-") + QString::number(i)), QStringLiteral("Étape %1").arg(i + 1),
                                         QStringLiteral("done"), QStringLiteral("agent"), {}});
        Project failed;
        failed.id = b.id(QStringLiteral("project:migration"));
        failed.channelId = c.id;
        failed.label = QStringLiteral("Migration de l'ancien blog");
        failed.status = QStringLiteral("failed");
        failed.agentId = atlas;
        // A failed project gets a completedAt too: it marks the end of the work, whatever the
        // outcome.
        failed.completedAt = isoTime(b.now.addDays(-20));
        failed.tickets.push_back(Ticket{b.id(QStringLiteral("mig-1")), QStringLiteral("Export des articles"), QStringLiteral("done"),
                                        QStringLiteral("agent"), {}});
        failed.tickets.push_back(Ticket{b.id(QStringLiteral("mig-2")), QStringLiteral("Import"), QStringLiteral("failed"),
                                        QStringLiteral("agent"), {}});
        st.projects.insert(failed.id, failed);
        st.projects.insert(old.id, old);
        // The order of the list is set here and not by the insertions above, as a hash keeps none:
        // the one that ended 20 days ago, the one from 12 days ago, then the running one.
        st.projectOrder << failed.id << old.id << p.id;
    }
    // 13. project channel with a proposal waiting for approval.
    {
        // Two members are enough here: the demo user, who owns the channel, and the agent that
        // also appears as the project's agentId.
        Channel &c = b.channel(QStringLiteral("projet-campagne"), QStringLiteral("campagne-printemps"), QStringLiteral("project"), me,
                               {{me, "owner"}, {plume, "member"}},
                               QStringLiteral("Campagne de communication du printemps"), {}, 6);
        b.msg(c, me, QStringLiteral("Plume, il nous faut une campagne courriel et réseaux pour le printemps."), 60 * 26);
        b.msg(c, plume, QStringLiteral("Je propose un projet en cinq tickets. Il attend votre approbation ci-dessous."), 60 * 25, {},
              QStringLiteral("agent_response"));
        b.readAllBut(c, me, 1);
        Project p;
        p.id = b.id(QStringLiteral("project:campagne"));
        p.channelId = c.id;
        p.label = QStringLiteral("Campagne de printemps");
        // The tickets are already there, still open, while the project as a whole waits for
        // approval.
        p.status = QStringLiteral("pending_approval");
        p.agentId = plume;
        const QStringList titles{QStringLiteral("Message clé et cibles"), QStringLiteral("Trois courriels"),
                                 QStringLiteral("Publications réseaux"), QStringLiteral("Relecture par l'équipe"),
                                 QStringLiteral("Planification des envois")};
        // The message above speaks of five tickets, so the list of titles must keep that length.
        // Index 3, the proofreading by the team, is the one given to a human.
        for (int i = 0; i < titles.size(); ++i)
            p.tickets.push_back(Ticket{b.id(QStringLiteral("camp-") + QString::number(i)), titles[i], QStringLiteral("open"),
                                       i == 3 ? QStringLiteral("human") : QStringLiteral("agent"), {}});
        st.projects.insert(p.id, p);
        st.projectOrder << p.id;
    }
    // 14. mission waiting to run (the agent runs it when it is first opened).
    {
        const QString missionId = b.id(QStringLiteral("mission:veille"));
        Channel &c = b.channel(QStringLiteral("mission-veille"), QStringLiteral("veille-concurrentielle"), QStringLiteral("mission"), me,
                               {{me, "owner"}, {vigie, "member"}}, QStringLiteral("Mission confiée à Vigie"), {}, 1);
        // Repeats the mission's id and status inside the channel's metadata. Both copies are
        // written by hand here, so a change to m.status below has to be made in this object as
        // well.
        c.metadata = QJsonObject{{"mission", QJsonObject{{"mission_id", missionId}, {"agent_name", "Vigie"},
                                                         {"tarsel_status", "queued"}}}};
        b.msg(c, me, QStringLiteral("Vigie, fais-moi une veille sur nos six principaux concurrents."), 30);
        b.readAllBut(c, me, 0);
        Mission m;
        m.id = missionId;
        m.channelId = c.id;
        m.agentId = vigie;
        m.status = QStringLiteral("queued");
        // 1790 seconds ago is ten seconds after the message in the channel, which was sent 30
        // minutes, or 1800 seconds, ago.
        m.events.append(QJsonObject{{"seq", 1}, {"type", "status"}, {"status", "queued"}, {"at", isoTime(b.now.addSecs(-1790))}});
        m.events.append(QJsonObject{{"seq", 2}, {"type", "message"}, {"role", "user"}, {"by", me},
                                    {"text", "Vigie, fais-moi une veille sur nos six principaux concurrents."}});
        // Holds the highest number given to an event so far. The two events above are numbered by
        // hand, so it has to be raised when another is added.
        m.seq = 2;
        // Stores a copy, so the mission has to be complete by now.
        st.missions.insert(m.id, m);
    }
    // 15. a finished mission with deliverables.
    {
        const QString missionId = b.id(QStringLiteral("mission:rapport"));
        Channel &c = b.channel(QStringLiteral("mission-rapport"), QStringLiteral("rapport-trimestriel"), QStringLiteral("mission"), me,
                               {{me, "owner"}, {atlas, "member"}}, QStringLiteral("Mission confiée à Atlas"), {}, 9);
        c.metadata = QJsonObject{{"mission", QJsonObject{{"mission_id", missionId}, {"agent_name", "Atlas"}, {"tarsel_status", "done"}}}};
        b.msg(c, me, QStringLiteral("Atlas, prépare le rapport du troisième trimestre."), 60 * 24 * 8);
        b.msg(c, atlas, QStringLiteral("Rapport terminé : chiffre d'affaires **+12 %**, marge stable."), 60 * 24 * 8 - 40, {},
              QStringLiteral("agent_response"));
        b.readAllBut(c, me, 0);
        Mission m;
        m.id = missionId;
        m.channelId = c.id;
        m.agentId = atlas;
        m.status = QStringLiteral("done");
        // Set on this finished mission and left at its default on the queued one above.
        m.runStarted = true;
        // Written without number and time, which the loop below adds, so events can be inserted or
        // moved here without renumbering.
        const QJsonArray events{
            QJsonObject{{"type", "status"}, {"status", "running"}},
            QJsonObject{{"type", "todos"}, {"todos", QJsonArray{
                QJsonObject{{"content", "Extraire les ventes"}, {"activeForm", "Extraction des ventes"}, {"status", "completed"}},
                QJsonObject{{"content", "Calculer les indicateurs"}, {"activeForm", "Calcul des indicateurs"}, {"status", "completed"}},
                QJsonObject{{"content", "Rédiger le rapport"}, {"activeForm", "Rédaction du rapport"}, {"status", "completed"}}}}},
            QJsonObject{{"type", "tool"}, {"title", "Lecture du tableur"}, {"name", "tableur"}, {"input", "{\"fichier\":\"ventes-T3.xlsx\"}"}},
            QJsonObject{{"type", "tool_result"}, {"summary", "3 feuilles, 1 240 lignes"}},
            QJsonObject{{"type", "thinking"}, {"text", "Je compare avec le deuxième trimestre."}},
            QJsonObject{{"type", "tool"}, {"title", "Génération des graphiques"}, {"name", "execution_code"}},
            QJsonObject{{"type", "tool_result"}, {"summary", "Erreur de police, nouvel essai réussi"}, {"is_error", true}},
            QJsonObject{{"type", "message"}, {"role", "assistant"}, {"text", "Les chiffres sont prêts, je rédige."}},
            QJsonObject{{"type", "result"}, {"role", "assistant"},
                        {"text", "## Rapport du troisième trimestre\n\n- Chiffre d'affaires : **+12 %**\n- Marge : stable\n- Trois nouveaux clients grands comptes"}},
            QJsonObject{{"type", "status"}, {"status", "done"}}};
        for (const QJsonValue &v : events) {
            QJsonObject e = v.toObject();
            // Raises the counter before using it: the ten events get 1 to 10, and m.seq ends at
            // 10, ready for the next one. This line must come before the time, which is worked out
            // from the new value.
            e.insert("seq", ++m.seq);
            // One minute apart, counted from the first message eight days ago. The last event
            // falls ten minutes after it, well before the agent's closing message at 40 minutes.
            e.insert("at", isoTime(b.now.addSecs(-60 * 60 * 24 * 8 + m.seq * 60)));
            m.events.append(e);
        }
        const QString rapport = b.document(QStringLiteral("rapport-t3"), QStringLiteral("Rapport T3.pdf"), wsProduit,
                                           QStringLiteral("Missions/Rapport trimestriel"), QStringLiteral("application/pdf"),
                                           QStringLiteral("Rapport du troisième trimestre."));
        // The document has to be stored first, as its JSON is made from the stored entry. The
        // mission keeps that JSON, not a reference to the document.
        m.files.append(st.documentJson(st.documents[rapport]));
        m.siteUrl = QStringLiteral("/documents/files/") + rapport; // made absolute once the port is known
        st.missions.insert(m.id, m);
    }

    // Activity of the demo user: mentions and reactions.
    for (const QString &cid : st.channelOrder) {
        // Runs over the finished channels, so a mention or reaction added to the texts above
        // appears here without further work.
        const Channel &c = st.channels[cid];
        for (const Message &m : c.messages) {
            // Mentions are taken from messages of others and reactions from the demo user's own,
            // so one message never adds both kinds. The message id alone is therefore enough for
            // the key of a mention.
            if (m.mentionedActorIds.contains(me) && m.senderId != me)
                st.activity.push_back(ActivityItem{b.id(QStringLiteral("activity:") + m.id), QStringLiteral("mention"), {},
                                                   m.senderName, c.id, st.preview(m.content), m.createdAt, me});
            if (m.senderId == me) {
                for (const Reaction &r : m.reactions) {
                    for (const QString &who : r.actorIds) {
                        // Makes one entry per person and emoji, and both are part of the key, as
                        // several people may react to the same message. A reaction carries no time
                        // of its own, so the entry takes that of the message.
                        if (who != me)
                            st.activity.push_back(ActivityItem{b.id(QStringLiteral("activity:") + m.id + r.emoji + who),
                                                               QStringLiteral("reaction"), r.emoji, st.actors[who].displayName,
                                                               c.id, st.preview(m.content), m.createdAt, me});
                    }
                }
            }
        }
    }
    // Oldest first. The times are compared as text, which gives the right order as long as they
    // share one ISO format and time zone. Entries with the same time, such as several reactions to
    // one message, come in no fixed order.
    std::sort(st.activity.begin(), st.activity.end(),
              [](const ActivityItem &a, const ActivityItem &b) { return a.createdAt < b.createdAt; });
    // An empty object, so the demo user has an entry in the settings from the start.
    st.settings.insert(me, QJsonObject{});
}

// Seed file format (all ids optional except where referenced; missing ids are made up):
// {"users":[{"id","firstName","lastName","email","presence"}], "agents":[{"id","displayName","model","description","tools"}],
//  "demoUser":"<user id>",
//  "channels":[{"id","name","channelType","description","topic","metadata",
//               "members":[{"id","role","lastReadMessageId"}],
//               "messages":[{"id","senderId","content","createdAt","parentId","messageType","pinned"}]}]}
bool seedFromFile(State &st, const QString &path, QString *error)
{
    // Loads actors first, then the demo user, then the channels with their messages, because each
    // step checks ids against the one before. What was read up to an error stays in st, so after
    // false the State should not be used. Projects, missions, documents and activity are not read
    // from the file.
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot read ") + path;
        return false;
    }
    QJsonParseError perr;
    const QJsonDocument doc = QJsonDocument::fromJson(f.readAll(), &perr);
    // A file that is valid JSON but has, say, an array at the top is refused here too.
    if (perr.error != QJsonParseError::NoError || !doc.isObject()) {
        *error = QStringLiteral("not a JSON object: ") + perr.errorString();
        return false;
    }
    const QJsonObject root = doc.object();
    // An id that is not a UUID is replaced just like a missing one. A user written with the id
    // "u1" gets a new id, and a channel that lists "u1" as a member then fails with "unknown
    // member u1". Ids that are referred to elsewhere must therefore be real UUIDs.
    auto idOr = [](const QJsonObject &o) {
        const QString id = o.value("id").toString();
        return isUuid(id) ? id : newId();
    };
    for (const QJsonValue &v : root.value("users").toArray()) {
        const QJsonObject o = v.toObject();
        Actor a;
        a.id = idOr(o);
        a.firstName = o.value("firstName").toString();
        a.lastName = o.value("lastName").toString();
        // Trimmed because of the space between the names: with the first name alone, the result
        // would otherwise end in a blank.
        a.displayName = o.value("displayName").toString(QString(a.firstName + u' ' + a.lastName).trimmed());
        a.email = o.value("email").toString();
        a.presence = o.value("presence").toString(QStringLiteral("offline"));
        st.actors.insert(a.id, a);
        st.actorOrder << a.id;
    }
    for (const QJsonValue &v : root.value("agents").toArray()) {
        const QJsonObject o = v.toObject();
        Actor a;
        a.id = idOr(o);
        a.agent = true;
        a.displayName = o.value("displayName").toString(QStringLiteral("Agent"));
        a.model = o.value("model").toString();
        a.description = o.value("description").toString();
        a.tools = o.value("tools").toArray();
        // Fixed for agents; a presence given in the file is read for users alone.
        a.presence = QStringLiteral("online");
        st.actors.insert(a.id, a);
        st.actorOrder << a.id;
    }
    st.demoUserId = root.value("demoUser").toString();
    // Agents share the table with the users, so the flag has to be tested as well. The contains()
    // test comes first, as operator[] would add an empty actor for an unknown id. A file without
    // demoUser ends here too.
    if (!st.actors.contains(st.demoUserId) || st.actors[st.demoUserId].agent) {
        *error = QStringLiteral("demoUser must name one of the users");
        return false;
    }
    for (const QJsonValue &v : root.value("channels").toArray()) {
        const QJsonObject o = v.toObject();
        Channel c;
        c.id = idOr(o);
        c.name = o.value("name").toString();
        c.channelType = o.value("channelType").toString(QStringLiteral("public"));
        c.description = o.value("description").toString();
        c.topic = o.value("topic").toString();
        c.metadata = o.value("metadata").toObject();
        // A time from the file is taken as it stands; without one the channel counts as created at
        // loading time.
        c.createdAt = o.value("createdAt").toString(nowIso());
        for (const QJsonValue &mv : o.value("members").toArray()) {
            const QJsonObject mo = mv.toObject();
            const QString id = mo.value("id").toString();
            // Membership needs an actor loaded above, a user or an agent; a single unknown id
            // stops the whole load.
            if (!st.actors.contains(id)) {
                *error = QStringLiteral("unknown member ") + id;
                return false;
            }
            Membership ms;
            ms.role = mo.value("role").toString(QStringLiteral("member"));
            ms.lastReadMessageId = mo.value("lastReadMessageId").toString();
            c.members.insert(id, ms);
            // The first owner listed becomes the creator, and later owners do not replace it.
            // Without an owner creatorId stays empty.
            if (c.creatorId.isEmpty() && ms.role == QLatin1String("owner"))
                c.creatorId = id;
        }
        const QString cid = c.id;
        // The channel goes into the State before its messages, so that these are appended to the
        // stored one. cid was copied because c is moved from here.
        st.channels.insert(cid, std::move(c));
        st.channelOrder << cid;
        // Valid until the next channel is inserted, which happens in the next round of the loop,
        // after the last message of this one.
        Channel &stored = st.channels[cid];
        // The messages keep the order of the file and are not sorted by createdAt. As pages are
        // cut by position, a file should list the oldest first.
        for (const QJsonValue &mv : o.value("messages").toArray()) {
            const QJsonObject mo = mv.toObject();
            Message m;
            m.id = idOr(mo);
            m.senderId = mo.value("senderId").toString();
            // The sender has to be a known actor but need not be a member of the channel, so
            // people who have left can still have messages.
            if (!st.actors.contains(m.senderId)) {
                *error = QStringLiteral("unknown sender ") + m.senderId;
                return false;
            }
            m.content = mo.value("content").toString();
            m.createdAt = mo.value("createdAt").toString(nowIso());
            m.parentId = mo.value("parentId").toString();
            m.messageType = mo.value("messageType").toString(QStringLiteral("text"));
            m.pinned = mo.value("pinned").toBool();
            m.blocks = mo.value("blocks").toArray();
            m.metadata = mo.value("metadata").toObject();
            // Read from the content as in the built-in demo; the format has no field for mentions.
            m.mentionedActorIds = st.parseMentions(m.content, &m.mentionedDocumentIds);
            st.appendMessage(stored, std::move(m));
        }
    }
    return true;
}

} // namespace dev
