// Form uploads (field "file") kept in memory and served back at their url.
#include "App.h"

namespace dev {

// Takes a file from a multipart form, keeps it in State's memory and serves it again by id.
// parseMultipart cuts the whole body into Part records, the upload handler stores the first one
// named "file" under a new id, and the download handler returns those bytes with the content type
// given at upload. Nothing is written to disk here, so uploads last only as long as State.
struct Part {
    QString name, fileName;
    QByteArray contentType, data;
};

// Minimal multipart/form-data reader: enough for what browsers and Qt send.
static QList<Part> parseMultipart(const QByteArray &contentType, const QByteArray &body)
{
    const qsizetype b = contentType.indexOf("boundary=");
    if (b < 0)
        fail(400, QStringLiteral("invalid_multipart"), QStringLiteral("Missing multipart boundary"));
    // Skips the 9 characters of "boundary=", then cuts at the next semicolon and strips quotes:
    // boundary="abc"; charset=x comes out as abc.
    QByteArray boundary = contentType.mid(b + 9);
    const qsizetype semi = boundary.indexOf(';');
    if (semi >= 0)
        boundary.truncate(semi);
    boundary = boundary.trimmed();
    // The size test matters for a lone quote, which both starts and ends with one.
    if (boundary.startsWith('"') && boundary.endsWith('"') && boundary.size() >= 2)
        boundary = boundary.mid(1, boundary.size() - 2);
    if (boundary.isEmpty())
        fail(400, QStringLiteral("invalid_multipart"), QStringLiteral("Empty multipart boundary"));
    const QByteArray delimiter = "--" + boundary;
    QList<Part> parts;
    qsizetype pos = body.indexOf(delimiter);
    while (pos >= 0) {
        pos += delimiter.size();
        // Two dashes right after the delimiter mark the end of the form: with boundary abc, --abc
        // opens a part and --abc-- closes the body.
        if (body.mid(pos, 2) == "--")
            break;
        if (body.mid(pos, 2) == "\r\n")
            pos += 2;
        const qsizetype headerEnd = body.indexOf("\r\n\r\n", pos);
        if (headerEnd < 0)
            break;
        // The line break before a delimiter belongs to the delimiter, not to the file. Searching
        // from headerEnd + 4 also finds it straight away for an empty part, which then gets zero
        // bytes.
        const qsizetype next = body.indexOf(QByteArray("\r\n" + delimiter), headerEnd + 4);
        // A body cut off in the middle of a part is refused, so a truncated file is not stored as
        // if it were whole.
        if (next < 0)
            fail(400, QStringLiteral("invalid_multipart"), QStringLiteral("Unterminated multipart body"));
        Part part;
        for (const QByteArray &line : body.mid(pos, headerEnd - pos).split('\n')) {
            const QByteArray l = line.trimmed();
            // The lower-case copy serves only to recognise the header; values are read from l, so
            // names keep their case.
            const QByteArray lower = l.toLower();
            if (lower.startsWith("content-disposition:")) {
                for (const QByteArray &attr : l.mid(20).split(';')) {
                    const QByteArray a = attr.trimmed();
                    auto value = [&](qsizetype from) {
                        QByteArray v = a.mid(from);
                        if (v.startsWith('"') && v.endsWith('"') && v.size() >= 2)
                            v = v.mid(1, v.size() - 2);
                        return QString::fromUtf8(v);
                    };
                    if (a.startsWith("name="))
                        part.name = value(5);
                    else if (a.startsWith("filename="))
                        part.fileName = value(9);
                }
            } else if (lower.startsWith("content-type:")) {
                part.contentType = l.mid(13).trimmed();
            }
        }
        // The 4 is the blank line after the headers: with headerEnd at 100 and next at 150, the
        // data starts at 104 and is 46 bytes long.
        part.data = body.mid(headerEnd + 4, next - headerEnd - 4);
        parts << part;
        // Steps over the line break so that pos lands on the delimiter itself, as the top of the
        // loop expects.
        pos = body.indexOf(delimiter, next + 2);
    }
    return parts;
}

static QString safeFileName(QString name)
{
    name = name.section(u'/', -1).section(u'\\', -1).trimmed();
    name.remove(QChar(0));
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        name = QStringLiteral("fichier");
    return name.left(200);
}

void registerUploadRoutes(App &app)
{
    State &st = app.state;
    app.http.route("POST", api("/uploads"), [&st](Request &req) {
        if (!req.contentType.startsWith("multipart/form-data"))
            fail(415, QStringLiteral("unsupported_media_type"), QStringLiteral("Send a multipart form with a field named file"));
        const QList<Part> parts = parseMultipart(req.contentType, req.body);
        for (const Part &p : parts) {
            if (p.name != QLatin1String("file"))
                continue;
            Upload u;
            u.id = newId();
            u.name = safeFileName(p.fileName);
            // Latin-1 maps each byte to one character, so converting back when serving restores
            // the same header bytes.
            u.contentType = p.contentType.isEmpty() ? QStringLiteral("application/octet-stream") : QString::fromLatin1(p.contentType);
            u.uploaderId = req.userId;
            u.createdAt = nowIso();
            u.data = p.data;
            st.uploads.insert(u.id, u);
            return Response::json(st.attachmentJson(u), 201);
        }
        // Reached only when no part matched; it must not return, as the handler has no response to
        // give after it.
        fail(422, QStringLiteral("missing_parameter"), QStringLiteral("The form has no field named file"));
    });

    // Files are served without a token so that image views can load them directly.
    app.http.route("GET", QStringLiteral("/uploads/:id/:name"), [&st](Request &req) {
        // Only the id selects the file; the name in the path is not compared with the stored one.
        auto it = st.uploads.find(req.arg(0));
        if (it == st.uploads.end())
            fail(404, QStringLiteral("not_found"), QStringLiteral("File not found"));
        Response r;
        r.contentType = it->contentType.toLatin1();
        r.body = it->data;
        r.header("Cache-Control", "private, max-age=3600");
        // Uploaded bytes are someone else's: never let them run as a page of this origin.
        r.header("X-Content-Type-Options", "nosniff");
        // With sandbox, a browser that opens the file as a page gives it an origin of its own and
        // runs no scripts in it.
        r.header("Content-Security-Policy", "sandbox");
        return r;
    }, HttpServer::Auth::None);
}

} // namespace dev
