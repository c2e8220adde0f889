-- Channels with their unread counts for one user
CREATE TABLE IF NOT EXISTS reads (
    user_id    UUID NOT NULL,
    channel_id UUID NOT NULL REFERENCES channels (id) ON DELETE CASCADE,
    last_read  TIMESTAMP WITH TIME ZONE DEFAULT now(),
    PRIMARY KEY (user_id, channel_id)
);

SELECT c.id,
       c.name,
       COUNT(m.id) FILTER (WHERE m.created_at > r.last_read) AS unread
FROM channels c
LEFT JOIN reads r ON r.channel_id = c.id AND r.user_id = $1
LEFT JOIN messages m ON m.channel_id = c.id
WHERE c.archived = FALSE
GROUP BY c.id, c.name, r.last_read
HAVING COUNT(m.id) > 0
ORDER BY unread DESC, c.name ASC
LIMIT 50;
