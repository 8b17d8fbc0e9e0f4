-- Assistant chat rooms and their messages.

create table public.llm_chats (
  id uuid not null primary key default gen_random_uuid(),
  user_id uuid not null references auth.users (id) on delete cascade,
  title text not null,
  created_at timestamptz not null default now(),
  is_save boolean not null default false
);
create index llm_chats_user_created_idx on public.llm_chats (user_id, created_at desc);

-- Deleting a room deletes its messages in the same statement.
create table public.llm_chat_messages (
  id uuid not null primary key default gen_random_uuid(),
  chat_id uuid not null references public.llm_chats (id) on delete cascade,
  user_id uuid not null references auth.users (id) on delete cascade,
  role text not null check (role in ('Human', 'AI')),
  content text not null,
  referenced_urls jsonb default null,
  search_result_urls jsonb default null,
  referenced_notes jsonb default null,
  created_at timestamptz not null default now()
);
create index llm_chat_messages_chat_created_idx on public.llm_chat_messages (chat_id, created_at);

alter table public.llm_chats enable row level security;
alter table public.llm_chat_messages enable row level security;

create policy llm_chats_owner on public.llm_chats for all to authenticated
  using (user_id = auth.uid()) with check (user_id = auth.uid());

create policy llm_chat_messages_read on public.llm_chat_messages for select to authenticated
  using (user_id = auth.uid());
create policy llm_chat_messages_insert on public.llm_chat_messages for insert to authenticated with check (
  user_id = auth.uid()
  and exists (select 1 from public.llm_chats c where c.id = chat_id and c.user_id = auth.uid()));
create policy llm_chat_messages_delete on public.llm_chat_messages for delete to authenticated
  using (user_id = auth.uid());

revoke all on table public.llm_chats, public.llm_chat_messages from public, anon, authenticated;
grant select, insert, update, delete on table public.llm_chats to authenticated;
grant select, insert, delete on table public.llm_chat_messages to authenticated;
grant all on table public.llm_chats, public.llm_chat_messages to service_role;
