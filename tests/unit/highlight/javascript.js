// Regroupe les messages d'un même auteur envoyés à moins de cinq minutes d'écart.
const WINDOW_MS = 300000;

export function groupMessages(messages) {
  const groups = [];
  let current = null;
  for (const message of messages) {
    const at = Date.parse(message.createdAt);
    if (current && current.authorId === message.authorId && at - current.last < WINDOW_MS) {
      current.items.push(message);
      current.last = at;
    } else {
      current = { authorId: message.authorId, items: [message], last: at };
      groups.push(current);
    }
  }
  return groups.filter((g) => g.items.length > 0);
}

const pattern = /^temp-(\d+)$/;
console.log(`groupes : ${groupMessages([]).length}`, pattern.test("temp-12"));
