interface Channel {
  id: string;
  name: string;
  channelType: "public" | "private" | "direct";
  unreadCount?: number;
}

type Listener<T> = (value: T) => void;

export class Store<T extends object> {
  private listeners = new Set<Listener<T>>();

  constructor(private state: T) {}

  get value(): Readonly<T> {
    return this.state;
  }

  update(patch: Partial<T>): void {
    this.state = { ...this.state, ...patch };
    this.listeners.forEach((listener) => listener(this.state));
  }

  subscribe(listener: Listener<T>): () => void {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  }
}

const channels = new Store<{ list: Channel[] }>({ list: [] });
