#!/usr/bin/env bash
# Sauvegarde le dossier de données, garde les sept dernières copies.
set -euo pipefail

DATA_DIR="${1:-$HOME/.local/share/elvent}"
BACKUP_DIR="/var/backups/elvent"
STAMP=$(date +%Y%m%d-%H%M%S)

mkdir -p "$BACKUP_DIR"
if [[ ! -d "$DATA_DIR" ]]; then
  echo "introuvable : $DATA_DIR" >&2
  exit 1
fi

tar -czf "$BACKUP_DIR/data-$STAMP.tar.gz" -C "$DATA_DIR" .
ls -1t "$BACKUP_DIR"/data-*.tar.gz | tail -n +8 | while read -r old; do
  rm -- "$old"
done
echo "ok ($(du -sh "$BACKUP_DIR" | cut -f1))"
