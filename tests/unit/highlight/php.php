<?php

declare(strict_types=1);

namespace Elvent\Sample;

final class Channel
{
    public function __construct(
        private string $id,
        private string $name,
        private int $unread = 0,
    ) {}

    public function label(): string
    {
        return $this->unread > 0
            ? sprintf('%s (%d)', $this->name, $this->unread)
            : $this->name;
    }
}

$channels = [new Channel('c1', 'général', 2), new Channel('c2', 'juridique')];
foreach ($channels as $channel) {
    echo $channel->label(), PHP_EOL;
}
