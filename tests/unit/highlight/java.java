package io.elvent.sample;

import java.util.ArrayList;
import java.util.List;
import java.util.Optional;

/**
 * Keeps the last messages of a channel.
 */
public final class MessageWindow {
    private static final int LIMIT = 50;
    private final List<String> messages = new ArrayList<>();

    public synchronized void add(String message) {
        if (message == null || message.isBlank()) {
            throw new IllegalArgumentException("message vide");
        }
        messages.add(message);
        while (messages.size() > LIMIT) {
            messages.remove(0);
        }
    }

    public Optional<String> last() {
        return messages.isEmpty() ? Optional.empty() : Optional.of(messages.get(messages.size() - 1));
    }

    @Override
    public String toString() {
        return "MessageWindow[" + messages.size() + "]";
    }
}
