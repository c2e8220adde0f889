use std::collections::HashMap;

#[derive(Debug, Clone, PartialEq)]
pub enum Presence {
    Online,
    Away { since: u64 },
    Offline,
}

pub struct PresenceStore {
    entries: HashMap<String, Presence>,
}

impl PresenceStore {
    pub fn new() -> Self {
        Self { entries: HashMap::new() }
    }

    pub fn set(&mut self, user: &str, presence: Presence) -> Option<Presence> {
        self.entries.insert(user.to_owned(), presence)
    }

    pub fn online(&self) -> impl Iterator<Item = &String> + '_ {
        self.entries
            .iter()
            .filter(|(_, p)| matches!(p, Presence::Online))
            .map(|(user, _)| user)
    }
}

fn main() {
    let mut store = PresenceStore::new();
    store.set("ana", Presence::Away { since: 1_700_000_000 });
    println!("{:?}", store.online().count());
}
