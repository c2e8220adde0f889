# Temps de réponse des agents par mission
library(dplyr)

responses <- read.csv("responses.csv", stringsAsFactors = FALSE)

summary <- responses %>%
  filter(!is.na(seconds), seconds > 0) %>%
  group_by(agent) %>%
  summarise(
    n = n(),
    median = median(seconds),
    p90 = quantile(seconds, 0.9)
  ) %>%
  arrange(desc(n))

slowest <- function(data, limit = 5L) {
  head(data[order(-data$p90), ], limit)
}

print(slowest(summary))
